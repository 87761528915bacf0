#pragma once

#include "workflow/BackupRequest.h"
#include "workflow/OperationObserver.h"
#include "workflow/RestoreRequest.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class TFormSaveRestore;
}

// The main window: the connection inputs, the backup, restore and user
// pages, the log at the bottom and the busy panel shown while an operation
// runs. Everything runs on the user-interface thread, inside the click
// handlers, which run the backup and the restore of workflow/ and show what
// they report.
//
// The busy panel's "Annuler" stops a backup, and a restore until the server
// has started it. SIGTERM, SIGINT and SIGHUP close the window as the user
// would; a backup under way is cancelled first, a restore under way is let
// finish.
class TFormSaveRestore : public QWidget, private OperationObserver {
    Q_OBJECT
public:
    // Loads the database client library; throws when it is missing. Then
    // shows the connection entries remembered from the last run.
    explicit TFormSaveRestore(QWidget* parent = nullptr);
    // Remembers the connection entries for the next run.
    ~TFormSaveRestore() override;

    void SetBusy(bool busy);
    bool IsBusy() const { return FBusy; }
    int LineCount() const { return FLineCount; }

    Ui::TFormSaveRestore* ui() const { return FUi.get(); }

    // The user's remembered server, database, restore folder and backup
    // target, read in that order, then whether backups are verified; a
    // failing value stops the loading there.
    void LoadSettings();
    // The same five written in the same order; a failing value stops there.
    void SaveSettings();

public slots:
    void ButtonSaveClick();
    void ButtonRestoreClick();
    // Puts back the database as it was before its last restore.
    void ButtonUndoClick();
    // Checking "Sans index" asks for the master code and a confirmation;
    // refusing either unchecks the box and fails with "sans index annulé".
    void CheckBoxNoIndexClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum class Running { None, Backup, Restore };

    // Run when the window is created and destroyed; they ignore any failure.
    void FormCreate();
    void FormDestroy();
    BackupRequest BackupRequestShown() const;
    RestoreRequest RestoreRequestShown() const;
    ServiceLogin LoginShown() const;
    void RunOperation(Running kind, const std::function<void()>& operation);
    // The completion or the failure of an operation, in the message window.
    void ShowOutcome(const QString& text);
    void TerminationRequested();
    void ButtonCancelClick();
    void ShowCancel(bool shown);
    void ShowProgress(const OperationProgress& progress);
    void RunRestore(const std::function<void(const RestoreRequest&)>& operation,
                    const QString& done);
    bool EndRequested() const;

    void logLine(const std::string& line) override;
    void fetched(int fetchNumber) override;
    void progressed(const OperationProgress& progress) override;
    void waiting() override;
    bool cancelRequested() override;
    bool confirm(const std::string& question) override;
    void CountFetch(int fetchNumber);
    void AppendLog(const QString& line);
    void LayOut();

    std::unique_ptr<Ui::TFormSaveRestore> FUi;
    int FLineCount = 0;
    bool FBusy = false;
    Running FRunning = Running::None;
    bool FCloseRequested = false;
    bool FCancelClicked = false;
    // Once SetBusy has run, the busy panel fills the area above the log.
    bool FBusyPanelFills = false;
};
