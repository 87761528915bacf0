#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TFormSaveRestore;
}

// The main window: the connection inputs, the backup, restore and user
// pages, the log at the bottom and the busy panel shown while an operation
// runs. Everything runs on the user-interface thread, inside the click
// handlers.
class TFormSaveRestore : public QWidget {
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
    // target, read in that order; a failing value stops the loading there.
    void LoadSettings();
    // The same four written in the same order; a failing value stops there.
    void SaveSettings();

public slots:
    void ButtonSaveClick();
    void ButtonRestoreClick();
    // Checking "Sans index" asks for the master code and a confirmation;
    // refusing either unchecks the box and fails with "sans index annulé".
    void CheckBoxNoIndexClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Run when the window is created and destroyed; they ignore any failure.
    void FormCreate();
    void FormDestroy();
    void RunBackup(std::string& workPath);
    void RunRestore(const QString& backupFile, const QString& database, const QString& server);
    void CountFetch(int fetchNumber);
    void AppendLog(const QString& line);
    void LayOut();

    std::unique_ptr<Ui::TFormSaveRestore> FUi;
    int FLineCount = 0;
    bool FBusy = false;
    // Once SetBusy has run, the busy panel fills the area above the log.
    bool FBusyPanelFills = false;
};
