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

constexpr int ModalResultOk = 1;
constexpr int ModalResultCancel = 2;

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

TFMemoInfo::TFMemoInfo(QWidget* parent) : QDialog(parent), FUi(std::make_unique<Ui::TFMemoInfo>()) {
    FUi->setupUi(this);
    // A resizable window with the system menu and every title-bar button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setFont(fontOf("MS Sans Serif", 11));
    FUi->MemoInfos->setFont(fontOf("Arial", 12));
    // The native window gives the frame that the outer size includes.
    create();
    ResizeOuter(*this, OuterSize);
    // The window system keeps it above the window it was opened from, even
    // one that stays on top of the others, like the question whose help it
    // shows.
    windowHandle()->setTransientParent(openerWindow());
    connect(FUi->Button1, &QPushButton::clicked, this, &TFMemoInfo::Button1Click);
    connect(FUi->Annuler, &QPushButton::clicked, this, &TFMemoInfo::AnnulerClick);
    // A failed save leaves the window open behind the standard error box.
    connect(FUi->ButtonSavetoFile, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ButtonSavetoFileClick(); }); });
}

TFMemoInfo::~TFMemoInfo() = default;

void TFMemoInfo::SetTitle(const QString& Title) {
    if (Title.isEmpty()) {
        FUi->PanelHaut->setFixedHeight(0);
    }
    FUi->GroupBox1->setTitle(Title);
}

void TFMemoInfo::SetText(const QString& Text) {
    FUi->MemoInfos->setPlainText(SplitLines(Text).join(QLatin1Char('\n')));
}

void TFMemoInfo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(*this);
    FUi->MemoInfos->setFocus();
}

// There is no cancel button: Escape leaves the window open.
void TFMemoInfo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
    } else if (!ClickFocusedButton(*this, *event)) {
        QDialog::keyPressEvent(event);
    }
}

void TFMemoInfo::reject() {
    done(ModalResultCancel);
}

void TFMemoInfo::Button1Click() {
    done(ModalResultOk);
}

void TFMemoInfo::AnnulerClick() {
    done(ModalResultCancel);
}

// A failure to write leaves before the window closes, with FFileName kept,
// so the next press writes the same file without asking.
void TFMemoInfo::ButtonSavetoFileClick() {
    if (FFileName.isEmpty()) {
        chooseFileName();
    }
    if (!FFileName.isEmpty()) {
        SaveLinesToFile(FFileName, memoLines(*FUi->MemoInfos));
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
        FFileName = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    }
}

void ShowTextViewer(const QString& Text, const QString& Title, const QString& Caption) {
    TFMemoInfo viewer;
    viewer.SetTitle(Title);
    if (!Caption.isEmpty()) {
        viewer.setWindowTitle(Caption);
    }
    viewer.SetText(Text);
    viewer.exec();
}

void ShowText(const QString& Text, const QString& Title) {
    ShowTextViewer(Text, Title, QString());
}
