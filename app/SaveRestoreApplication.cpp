/*
 * Sets up font substitutes and wraps event delivery, so that an exception leaving a handler
 * becomes an error box and the event loop goes on.
 */
#include "app/SaveRestoreApplication.h"

#include "app/WindowFailureText.h"
#include "dialogs/StandardErrorBox.h"

#include <QFont>

#include <exception>

namespace {

QString messageOf(const std::exception& e) {
    return WindowFailureText::of(e);
}

} // namespace

// QApplication keeps the reference to argc, so the caller's variable must outlive this object.
SaveRestoreApplication::SaveRestoreApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The forms name Windows fonts; these are the closest ones Debian ships.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
}

bool SaveRestoreApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showStandardError(messageOf(e));
    } catch (...) {
        showStandardError(QStringLiteral("Erreur inconnue"));
    }
    // Reached only after an exception.
    return false;
}
