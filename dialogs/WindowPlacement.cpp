/*
 * Converts between a widget's client size, which Qt's resize takes, and its outer size with the
 * frame.
 */
#include "dialogs/WindowPlacement.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>

QSize frameExtent(const QWidget& window) {
    const QWindow* native = window.windowHandle();
    if (native == nullptr)
        return {};
    const QMargins frame = native->frameMargins();
    return {frame.left() + frame.right(), frame.top() + frame.bottom()};
}

void resizeOuter(QWidget& window, QSize outer) {
    window.resize(outer - frameExtent(window));
}

void centreOnScreen(QWidget& window) {
    const QRect screenArea = window.screen()->geometry();
    const QSize outer = window.size() + frameExtent(window);
    // The screen's own origin keeps the window on that screen: with x 1920, width 1920 and an
    // outer width of 400, it lands at 2680.
    window.move(screenArea.x() + (screenArea.width() - outer.width()) / 2,
                screenArea.y() + (screenArea.height() - outer.height()) / 2);
}
