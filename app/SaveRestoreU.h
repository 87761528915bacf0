#pragma once

#include "app/BackupKind.h"
#include "history/HistoryRecord.h"
#include "workflow/BackupRequest.h"
#include "workflow/OperationObserver.h"
#include "workflow/RestoreRequest.h"

#include <QWidget>

#include <QDateTime>

#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class TFormSaveRestore;
}

// The main window: the connection inputs, the backup, restore and user
// pages, the log at the bottom and the busy panel shown while an operation
// runs. Everything runs on the user-interface thread, inside the click
// handlers, which run the backup and the restore of workflow/ and show what
// they report.
//
// Each operation leaves its record in the OperationHistory. Under the
// database path, a line tells the last good backup of the server and
// database in the boxes, in red when it is older than the setting
// MaxBackupAgeHours.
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
    bool isBusy() const { return busy_; }
    int lineCount() const { return lineCount_; }

    Ui::TFormSaveRestore* ui() const { return ui_.get(); }

    // The user's remembered server, database, restore folder and backup
    // target, read in that order, then whether backups are verified; a
    // failing value stops the loading there.
    void loadSettings();
    // The same five written in the same order; a failing value stops there.
    void saveSettings();
    // The line of the last good backup, for the server and database shown.
    void showLastBackup();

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
    BackupRequest backupRequestShown() const;
    // The choice of logical or page-level backup, and its advice as its tip.
    BackupKind::Kind kindShown() const;
    void showKindAdvice();
    RestoreRequest restoreRequestShown() const;
    ServiceLogin loginShown() const;
    BackupKeys keysShown() const;
    // Runs `operation`, which fills in what it made (the size, a backup's
    // kind and level), and leaves `record` in the history, its outcome
    // filled in: `record.message` is the text of its success.
    void runOperation(Running kind, const std::function<void(HistoryRecord&)>& operation,
                      HistoryRecord record);
    // Runs `operation`, which the busy panel's "Annuler" may stop.
    void runCancellable(Running kind, const std::function<void()>& operation);
    HistoryRecord recordShown(const QString& operation, const QString& file,
                              const QString& done) const;
    void remember(const HistoryRecord& record);
    // The completion or the failure of an operation, in the message window.
    void showOutcome(const QString& text);
    void terminationRequested();
    void ButtonCancelClick();
    void showCancel(bool shown);
    void showProgress(const OperationProgress& progress);
    void runRestore(const std::function<void(const RestoreRequest&)>& operation,
                    const HistoryRecord& record);
    bool endRequested() const;

    void logLine(const std::string& line) override;
    void fetched(int fetchNumber) override;
    void progressed(const OperationProgress& progress) override;
    void waiting() override;
    bool cancelRequested() override;
    bool confirm(const std::string& question) override;
    void countFetch(int fetchNumber);
    void appendLog(const QString& line);
    void layOut();

    std::unique_ptr<Ui::TFormSaveRestore> ui_;
    int lineCount_ = 0;
    bool busy_ = false;
    Running running_ = Running::None;
    bool closeRequested_ = false;
    bool cancelClicked_ = false;
    // Once SetBusy has run, the busy panel fills the area above the log.
    bool busyPanelFills_ = false;
    // The history as last read, read again when its file changes.
    std::vector<HistoryRecord> history_;
    QDateTime historyRead_;
    qint64 historySize_ = -1;
    double maxBackupAgeHours_ = 0;
};
