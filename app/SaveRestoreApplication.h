#pragma once

#include <QApplication>

#include <functional>

// The application object. No exception ever crosses Qt's event machinery:
// handlers that may fail run through RunGuarded, and notify() catches
// whatever slips through, both showing the standard error box. The box
// itself lives in the dialogs library (StandardErrorBox), which the dialogs
// use too; the members below forward to it.
class SaveRestoreApplication : public QApplication {
    Q_OBJECT
public:
    SaveRestoreApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The executable name up to its first full stop, capitalised:
    // "saverestore" gives "Saverestore".
    static QString Title();

    // The failure text as the box shows it: a full stop is added when the
    // last character sorts after the full stop.
    static QString StandardErrorText(const QString& message);

    // Critical icon, the text, one OK button, the application title.
    static void ShowStandardError(const QString& message);

    // Runs `handler`; a failure is shown in the standard error box and the
    // event loop goes on.
    static void RunGuarded(const std::function<void()>& handler);

    // The error box shown when the program cannot start; never returns
    // normally to the event loop, the caller exits.
    static void ShowFatalError(const QString& message);
};
