#pragma once

#include <QSize>

class QWidget;

// Sizes and places given for a window's outer size, frame included, as the
// dialogs state them.

// Width and height the window system adds around the client area; empty
// until the native window exists.
QSize frameExtent(const QWidget& window);

// Gives the window the outer size `outer` (as far as its size bounds allow).
void resizeOuter(QWidget& window, QSize outer);

// Puts the window, frame included, in the middle of its screen.
void centreOnScreen(QWidget& window);
