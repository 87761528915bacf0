/*
 * A line edit and a browse button share the widget, with FileNameText doing the parsing. Browsing
 * starts from the folder of the name in the box, writes the chosen path back as text and remembers
 * its folder for the next time.
 */
#include "app/FilenameEdit.h"

#include "app/FileNameText.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QToolButton>

TFilenameEdit::TFilenameEdit(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), button_(new QToolButton(this)) {
    button_->setText(QStringLiteral("..."));
    button_->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(edit_);
    setFocusPolicy(Qt::StrongFocus);
    connect(button_, &QToolButton::clicked, this, &TFilenameEdit::browse);
}

QString TFilenameEdit::text() const {
    return edit_->text();
}

void TFilenameEdit::setText(const QString& text) {
    edit_->setText(text);
}

QString TFilenameEdit::fileName() const {
    return FileNameText::fileName(text());
}

void TFilenameEdit::browse() {
    const QString folder = FileNameText::folderPart(fileName());
    // A folder that is missing or not named leaves the last remembered one in place.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        initialDir_ = folder;

    // Qt's own dialog, so that it behaves alike everywhere and tests can drive it.
    QFileDialog dialog(this, QStringLiteral("Browse"), initialDir_,
                       FileNameText::qtFilter(filter_));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Also accepts a name that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString chosen = QDir::toNativeSeparators(dialog.selectedFiles().first());
    setText(FileNameText::shownPath(chosen));
    // Taken from the bare path, since the box's text may begin with a quote that would end up in
    // the folder.
    initialDir_ = FileNameText::folderPart(chosen);
}

void TFilenameEdit::resizeEvent(QResizeEvent*) {
    // The button is a square as high as the widget: at 200 by 24 the edit gets 176 pixels.
    const int buttonWidth = height();
    edit_->setGeometry(0, 0, width() - buttonWidth, height());
    button_->setGeometry(width() - buttonWidth, 0, buttonWidth, height());
}
