/*
 * Turns an exception that leaves a handler into a modal error box titled with the application's
 * name.
 */
#include "dialogs/StandardErrorBox.h"

#include "utils/FonctionsUtiles.h"

#include <QMessageBox>

#include <exception>

QString applicationTitle() {
    const QString exe = QString::fromStdString(GetExeName(false));
    // Without a full stop indexOf gives -1, and left(-1) keeps the whole name.
    const QString name = exe.left(exe.indexOf(QLatin1Char('.')));
    if (name.isEmpty())
        return name;
    return name.left(1).toUpper() + name.mid(1).toLower();
}

QString standardErrorText(const QString& message) {
    // Compares character codes: "Disk full" gains a full stop, a text ending in "!" or "." stays
    // as it is, and one ending in "?" gains one.
    if (!message.isEmpty() && message.back().unicode() > '.')
        return message + QLatin1Char('.');
    return message;
}

void showStandardError(const QString& message) {
    QMessageBox box(QMessageBox::Critical, applicationTitle(), standardErrorText(message),
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("StandardErrorBox"));
    box.exec();
}

void runGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        showStandardError(QString::fromUtf8(e.what()));
    } catch (...) {
        showStandardError(QStringLiteral("Erreur inconnue"));
    }
}
