/*
 * Fills in and reads the program's windows directly through their widgets, without mouse or
 * keyboard events.
 */
#include "TestWindow.h"

#include "ServerFixture.h"
#include "app/SaveRestoreU.h"
#include "dialogs/FormShowMessage.h"
#include "ui_SaveRestoreU.h"

#include <QLabel>

namespace TestWindow {

void prepare(TFormSaveRestore& window, const QString& database) {
    window.ui()->EditServeur->setText(ServerFixture::server());
    window.ui()->EditUser->setText(ServerFixture::user());
    window.ui()->EditPass->setText(ServerFixture::password());
    window.ui()->EditBaseName->setText(database);
    // Shown last, so the window appears with its boxes filled.
    window.show();
}

QStringList logLines(const TFormSaveRestore& window) {
    const QString text = window.ui()->MemoLog->toPlainText();
    // Splitting an empty text would give one empty line instead of none.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

QString shownText(const TShowMessageForm& form) {
    const QString label = form.findChild<QLabel*>(QStringLiteral("LabelMsg"))->text();
    // The label is asked first; only an empty one sends the search to the panel.
    return label.isEmpty() ? form.findChild<QLabel*>(QStringLiteral("Panel1"))->text() : label;
}

} // namespace TestWindow
