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
    // Loads the database client library; throws when it is missing.
    explicit TFormSaveRestore(QWidget* parent = nullptr);
    ~TFormSaveRestore() override;

    void SetBusy(bool busy);
    bool IsBusy() const { return FBusy; }
    int LineCount() const { return FLineCount; }

    Ui::TFormSaveRestore* ui() const { return FUi.get(); }

public slots:
    void ButtonSaveClick();
    void ButtonRestoreClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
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
