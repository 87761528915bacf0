#include "dialogs/FormMemo.h"
#include "ui_FormMemo.h"

#include "dialogs/FocusedButton.h"
#include "dialogs/StandardErrorBox.h"
#include "dialogs/TextLines.h"
#include "dialogs/WindowPlacement.h"

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QTextBlock>
#include <QWindow>

namespace {

constexpr int modalResultOk = 1;
constexpr int modalResultCancel = 2;

QFont fontOf(const char* family, int pixels) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixels);
    return font;
}

// The memo's lines as the user sees them; a line break typed with Shift+Enter
// counts as a line break too.
QStringList memoLines(const QPlainTextEdit& memo) {
    QStringList lines;
    for (QTextBlock block = memo.document()->begin(); block.isValid(); block = block.next()) {
        lines.append(block.text().split(QChar::LineSeparator));
    }
    return lines;
}

// The modal window waiting beneath, else the active one; none at all when
// nothing of the program's is open.
QWindow* openerWindow() {
    QWidget* opener = QApplication::activeModalWidget();
    if (opener == nullptr) {
        opener = QApplication::activeWindow();
    }
    return opener != nullptr ? opener->windowHandle() : nullptr;
}

} // namespace

TFMemoInfo::TFMemoInfo(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TFMemoInfo>()) {
    ui_->setupUi(this);
    // A resizable window with the system menu and every title-bar button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setFont(fontOf("MS Sans Serif", 11));
    ui_->MemoInfos->setFont(fontOf("Arial", 12));
    // The native window gives the frame that the outer size includes.
    create();
    resizeOuter(*this, outerSize);
    // The window system keeps it above the window it was opened from, even
    // one that stays on top of the others, like the question whose help it
    // shows.
    windowHandle()->setTransientParent(openerWindow());
    connect(ui_->Button1, &QPushButton::clicked, this, &TFMemoInfo::Button1Click);
    connect(ui_->Annuler, &QPushButton::clicked, this, &TFMemoInfo::AnnulerClick);
    // A failed save leaves the window open behind the standard error box.
    connect(ui_->ButtonSavetoFile, &QPushButton::clicked, this,
            [this] { runGuarded([this] { ButtonSavetoFileClick(); }); });
}

TFMemoInfo::~TFMemoInfo() = default;

void TFMemoInfo::setTitle(const QString& title) {
    if (title.isEmpty()) {
        ui_->PanelHaut->setFixedHeight(0);
    }
    ui_->GroupBox1->setTitle(title);
}

void TFMemoInfo::setText(const QString& text) {
    ui_->MemoInfos->setPlainText(splitLines(text).join(QLatin1Char('\n')));
}

void TFMemoInfo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    centreOnScreen(*this);
    ui_->MemoInfos->setFocus();
}

// There is no cancel button: Escape leaves the window open.
void TFMemoInfo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
    } else if (!clickFocusedButton(*this, *event)) {
        QDialog::keyPressEvent(event);
    }
}

void TFMemoInfo::reject() {
    done(modalResultCancel);
}

void TFMemoInfo::Button1Click() {
    done(modalResultOk);
}

void TFMemoInfo::AnnulerClick() {
    done(modalResultCancel);
}

// A failure to write leaves before the window closes, with fileName_ kept,
// so the next press writes the same file without asking.
void TFMemoInfo::ButtonSavetoFileClick() {
    if (fileName_.isEmpty()) {
        chooseFileName();
    }
    if (!fileName_.isEmpty()) {
        saveLinesToFile(fileName_, memoLines(*ui_->MemoInfos));
    }
    close();
}

void TFMemoInfo::chooseFileName() {
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The file is replaced without a question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        fileName_ = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    }
}

void ShowTextViewer(const QString& text, const QString& title, const QString& caption) {
    TFMemoInfo viewer;
    viewer.setTitle(title);
    if (!caption.isEmpty()) {
        viewer.setWindowTitle(caption);
    }
    viewer.setText(text);
    viewer.exec();
}

void ShowText(const QString& text, const QString& title) {
    ShowTextViewer(text, title, QString());
}
