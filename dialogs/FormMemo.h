#pragma once

#include <QDialog>
#include <QSize>
#include <QString>

#include <memory>

namespace Ui {
class TFMemoInfo;
}

// The text viewer: a resizable window with the text in an editable memo
// under an optional title, and a button that saves the text to a file.
class TFMemoInfo : public QDialog {
    Q_OBJECT

public:
    // Outer size when opened, frame included.
    static constexpr QSize outerSize{640, 451};

    explicit TFMemoInfo(QWidget* parent = nullptr);
    ~TFMemoInfo() override;

    // Without a title the top band shrinks to nothing.
    void setTitle(const QString& title);
    // The memo holds the text line by line, whatever breaks it had.
    void setText(const QString& text);

public slots:
    // Closing from the title bar ends the window with Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void Button1Click();
    void AnnulerClick();
    void ButtonSavetoFileClick();

private:
    void chooseFileName();

    std::unique_ptr<Ui::TFMemoInfo> ui_;
    // The file the text is saved to; chosen once, then kept for the window's life.
    QString fileName_;
};

// Shows `text` under `title` and returns once the viewer has closed. The
// window caption is `Caption` when not empty.
void ShowTextViewer(const QString& text, const QString& title, const QString& caption);

// The viewer without a window caption.
void ShowText(const QString& text, const QString& title);
