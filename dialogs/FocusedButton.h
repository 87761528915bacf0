#pragma once

class QKeyEvent;
class QWidget;

// The dialogs have no default button: Enter presses the push button that has
// the focus, as Space does, and no other. Qt would instead make the first
// auto-default button the dialog's default for good, so that Enter pressed
// it from anywhere; the buttons are therefore not auto-default, and the
// window's key handler calls this.
//
// True when `event` was Enter on a focused push button of `window`, which is
// then clicked.
bool clickFocusedButton(QWidget& window, const QKeyEvent& event);
