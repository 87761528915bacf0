#pragma once

#include <QString>

#include <functional>

// The box that shows a failure no handler caught, as the event loop would:
// the critical icon, the text, one OK button, the application title. Every
// window that lets a handler fail shows it through here.

// The executable name up to its first full stop, capitalised:
// "saverestore" gives "Saverestore".
QString applicationTitle();

// The failure text as the box shows it: a full stop is added when the last
// character sorts after the full stop.
QString standardErrorText(const QString& message);

// Shows the box (object name "StandardErrorBox") and waits for OK.
void showStandardError(const QString& message);

// Runs `handler`; a failure is shown in the box and the caller goes on, as
// the event loop does after a failed handler.
void runGuarded(const std::function<void()>& handler);
