#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <string>

namespace Ui {
class TFormPass;
}

// The window that guards an operation behind a password: the password the
// caller expects, or the system's master code, unlocks it.
class TFormPass : public QDialog {
    Q_OBJECT

public:
    explicit TFormPass(QWidget* parent = nullptr);
    ~TFormPass() override;

    // True only when the user validated an entry that unlocks. An empty
    // `expectedPassword` means the caller expects none: only the master
    // code unlocks then.
    static bool AskPassword(const QString& expectedPassword);

public slots:
    // Escape and a close request end the window with Cancel.
    void reject() override;

protected:
    // Sees the keys of every control before the control does.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void ValiderClick();

private:
    void FormCreate();
    void FormKeyDown(int key);

    std::unique_ptr<Ui::TFormPass> ui_;
    // The master code's password hash, as the MasterCode setting holds it.
    std::string masterCode_;
    QString expectedPassword_;
};
