/*
 * Clicks the focused push button on Enter; with a disabled button or other focus it returns false
 * without clicking.
 */
#include "dialogs/FocusedButton.h"

#include <QKeyEvent>
#include <QPushButton>

bool clickFocusedButton(QWidget& window, const QKeyEvent& event) {
    if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter)
        return false;
    auto* button = qobject_cast<QPushButton*>(window.focusWidget());
    if (button == nullptr || !button->isEnabled())
        return false;
    button->click();
    return true;
}
