#include "dialogs/WindowPlacement.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>

QSize FrameExtent(const QWidget& window) {
    const QWindow* native = window.windowHandle();
    if (native == nullptr)
        return {};
    const QMargins frame = native->frameMargins();
    return {frame.left() + frame.right(), frame.top() + frame.bottom()};
}

void ResizeOuter(QWidget& window, QSize outer) {
    window.resize(outer - FrameExtent(window));
}

void CentreOnScreen(QWidget& window) {
    const QRect screenArea = window.screen()->geometry();
    const QSize outer = window.size() + FrameExtent(window);
    window.move(screenArea.x() + (screenArea.width() - outer.width()) / 2,
                screenArea.y() + (screenArea.height() - outer.height()) / 2);
}
