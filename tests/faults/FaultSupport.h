#pragma once

#include "TestFiles.h"
#include "TestProcess.h"
#include "TestWindow.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>

class TFormSaveRestore;

// What the tests of the program's failures share: driving the main window
// against the real server, looking at files, and the root-only means of
// breaking things (killing the server, mounting a small file system).
namespace FaultSupport {

// What the user saw when an operation ended.
struct Answer {
    // "TShowMessageForm", "StandardErrorBox", or empty when no window came.
    QString window;
    QString text;
    // Whether the busy panel was up while the window was shown.
    bool busyMeanwhile = false;
    // Set when no window came or the window did not close as expected.
    QString failure;
};

using TestWindow::prepare;

// Clicks `button` and answers the message window or the standard error box
// that the operation shows at its end.
Answer click(TFormSaveRestore& window, QAbstractButton* button, int timeoutMs = 120000);

// The window is back to its inputs, the busy panel hidden.
bool isIdle(const TFormSaveRestore& window);

using TestWindow::logLines;

using TestFiles::contentOf;
using TestFiles::entries;
using TestFiles::Everyone;
using TestFiles::freshSharedFolder;
using TestFiles::writeFile;

using TestProcess::run;

// What a database path holds, in words, as the tables of results report it:
// "absent", "not a database (<the server's text>)", or its rows compared with
// the `before` and `backup` digests ("its rows as before", "the backup's
// rows", "other rows (<count>)", "no table CLIENTS"), followed by ", online"
// or ", shut down".
QString databaseState(const QString& path, const QString& before, const QString& backup);

// Empty when this process may kill the server and mount file systems (it runs
// as root); otherwise why not.
QString missingPrivilege();

// The program's folder of sources, for scripts/firebird-start.sh.
QString sourceDir();

// The main server's process id (the one its guard runs), 0 when there is none.
int serverPid();
// The regular files the main server holds open (its security database, its
// lock files...) whose first 64 KiB hold `text`.
QStringList serverFilesHolding(const QByteArray& text);
// Kills the server process at once (SIGKILL); false when there was none.
bool killServer();
// Waits until the server listens again, starting it when its guard has not
// done so by itself; true when it listens.
bool bringServerBack(int timeoutMs = 20000);

// Brings the server back when the scope ends, whatever happened in it: other
// programs on this machine use the same server.
class ServerGuard {
public:
    ServerGuard() = default;
    ~ServerGuard() { bringServerBack(); }
    ServerGuard(const ServerGuard&) = delete;
    ServerGuard& operator=(const ServerGuard&) = delete;
};

} // namespace FaultSupport

// Tests that break the machine need root. In CI (CI=true) a missing privilege
// fails the test; elsewhere it is skipped with the reason.
#define FAULTS_REQUIRE_ROOT()                                                                      \
    do {                                                                                           \
        const QString faultsReason = FaultSupport::missingPrivilege();                             \
        if (!faultsReason.isEmpty()) {                                                             \
            if (qgetenv("CI") == "true")                                                           \
                QFAIL(qPrintable(faultsReason));                                                   \
            QSKIP(qPrintable(faultsReason));                                                       \
        }                                                                                          \
    } while (false)
