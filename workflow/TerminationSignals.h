#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (a logout, systemd's stop, Ctrl+C, kill) turned
// into a request the program answers in its own time: the handler only
// records the signal and wakes the event loop, which emits requested.
// The Firebird client library's own handling of these signals is turned off
// when it is loaded (FbClientLibrary), so they reach the program.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers once per process; needs the application object.
    static TerminationSignals& install();

    // The last of these signals received, 0 when none. Safe to read from any
    // thread at any time, also where the event loop does not run.
    static int received() noexcept;

signals:
    void requested(int signalNumber);

private:
    TerminationSignals();
    void readWakeUp();

    QSocketNotifier* notifier_ = nullptr;
};
