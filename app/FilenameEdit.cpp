#include "app/FilenameEdit.h"

#include "app/FileNameText.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QToolButton>

TFilenameEdit::TFilenameEdit(QWidget* parent)
    : QWidget(parent), FEdit(new QLineEdit(this)), FButton(new QToolButton(this)) {
    FButton->setText(QStringLiteral("..."));
    FButton->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(FEdit);
    setFocusPolicy(Qt::StrongFocus);
    connect(FButton, &QToolButton::clicked, this, &TFilenameEdit::Browse);
}

QString TFilenameEdit::Text() const {
    return FEdit->text();
}

void TFilenameEdit::setText(const QString& text) {
    FEdit->setText(text);
}

QString TFilenameEdit::FileName() const {
    return FileNameText::fileName(Text());
}

void TFilenameEdit::Browse() {
    const QString folder = FileNameText::folderPart(FileName());
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        FInitialDir = folder;

    // Qt's own dialog, so that it behaves alike everywhere and tests can drive it.
    QFileDialog dialog(this, QStringLiteral("Browse"), FInitialDir,
                       FileNameText::qtFilter(FFilter));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString chosen = QDir::toNativeSeparators(dialog.selectedFiles().first());
    setText(FileNameText::shownPath(chosen));
    FInitialDir = FileNameText::folderPart(chosen);
}

void TFilenameEdit::resizeEvent(QResizeEvent*) {
    const int buttonWidth = height();
    FEdit->setGeometry(0, 0, width() - buttonWidth, height());
    FButton->setGeometry(width() - buttonWidth, 0, buttonWidth, height());
}
