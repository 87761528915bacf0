#pragma once

#include <QDialog>
#include <QSize>
#include <QString>

#include <memory>

namespace Ui {
class TShowMessageForm;
}

// The small "Velquist" window that shows one text above an OK button and
// waits for it. Texts of up to 300 characters go into the label; longer ones
// go into the panel, and the window grows with them within its bounds. As a
// question it also shows the choice "oui" / "non" and, when the question has
// a help text, a button "Aide" that opens it in the text viewer.
class TShowMessageForm : public QDialog {
    Q_OBJECT

public:
    // Bounds on the outer size of the window, frame included.
    static constexpr QSize minOuterSize{380, 190};
    static constexpr QSize maxOuterSize{600, 400};

    explicit TShowMessageForm(QWidget* parent = nullptr);
    ~TShowMessageForm() override;

    void setMessageText(const QString& text);
    // Shows the help button only for a help text that is not empty.
    void setHelpText(const QString& helpText);

    // The controls, for the operations that prepare the window before showing it.
    Ui::TShowMessageForm& ui() { return *ui_; }

public slots:
    // Pressing Valider is the only way out: Escape and closing by other
    // means leave the window open.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void ValiderClick();
    void btnAidesClick();

private:
    void FormShow();
    void applyFonts();
    QSize outerSize() const;
    void applyConstraints();
    void setOuterWidth(int width);
    void setOuterHeight(int height);
    void followAnchors();

    std::unique_ptr<Ui::TShowMessageForm> ui_;
    QString messageText_;
    QString helpText_;
    // Client size the anchored controls were last placed for.
    QSize anchoredSize_;
};

// Shows `text` in a new message window and returns once OK was pressed.
void ShowInfoMessage(const QString& text);

// Asks `question` with "oui" selected beforehand when `defaultYes`, "non"
// otherwise, and a help button when `helpText` is not empty. True when "oui"
// is selected once the window has closed.
bool AskYesNo(const QString& question, bool defaultYes, const QString& helpText);
