/*
 * Drives the window under test and inspects or breaks the live Firebird server, handing results
 * back as plain values and short phrases. What it knows of server processes comes from /proc, read
 * afresh on each call, so a process id may go stale as soon as the server restarts. Killing the
 * server and bringing it back are separate steps: the first ends when the old process is gone, the
 * second when port 3050 accepts connections again.
 */
#include "FaultSupport.h"

#include "ModalDialog.h"
#include "ServerFixture.h"
#include "app/SaveRestoreU.h"
#include "dialogs/FormShowMessage.h"
#include "ui_SaveRestoreU.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTcpSocket>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace FaultSupport {

namespace {

const QString ServerProgram = QStringLiteral("/usr/sbin/firebird");
const QString GuardProgram = QStringLiteral("/usr/sbin/fbguard");

// isql's first line of error, after the one with the SQL state.
QString firstError(const std::runtime_error& error) {
    const QString text = QString::fromUtf8(error.what());
    // Without a newline, indexOf gives -1 and the cut starts at 0, so a one-line error comes back
    // whole.
    return text.mid(text.indexOf(QLatin1Char('\n')) + 1).section(QLatin1Char('\n'), 0, 0).trimmed();
}

bool serverListens() {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), 3050);
    return socket.waitForConnected(1000);
}

// The deadline is checked after a failed attempt, so even a timeout of 0 tries once. An attempt
// may itself take a second, so the wait can overrun by about that much.
bool waitForServer(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!serverListens()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    return true;
}

// A killed process is gone once its parent has reaped it or it is a zombie.
bool isRunning(int pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The program name stands in parentheses and may itself contain spaces or parentheses, so the
    // last one is the reliable mark. In "123 (fb) Z 1" it is at index 7 and the state letter at
    // index 9.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

QString programOf(int pid) {
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

// The main server runs under its guard; the second server of the tests of
// remote servers runs the same program on its own.
bool isGuarded(int pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // After the name come the state and then the parent's id: "812 (firebird) S 811 ..." gives
    // fields[0] "S" and fields[1] "811", whose program is then compared with the guard's.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 && programOf(fields[1].toInt()) == GuardProgram;
}

} // namespace

Answer click(TFormSaveRestore& window, QAbstractButton* button, int timeoutMs) {
    Answer answer;
    // Both watchers must exist before the button is clicked, because click() runs the connected
    // slots before it returns. They write into the answer by reference, so it is declared ahead of
    // them.
    ModalDialog<TShowMessageForm> message(
        [&](TShowMessageForm& form) {
            answer.window = QStringLiteral("TShowMessageForm");
            answer.text = TestWindow::shownText(form);
            answer.busyMeanwhile = window.ui()->PanelEnCours->isVisible();
            form.findChild<QPushButton*>(QStringLiteral("Valider"))->click();
        },
        timeoutMs);
    ModalDialog<QMessageBox> box(
        [&](QMessageBox& shown) {
            answer.window = shown.objectName();
            answer.text = shown.text();
            answer.busyMeanwhile = window.ui()->PanelEnCours->isVisible();
            shown.button(QMessageBox::Ok)->click();
        },
        timeoutMs);
    button->click();
    // One window is enough: the watcher that saw nothing counts as a failure only when the other
    // saw nothing either.
    if (!message.handled() && !box.handled())
        answer.failure = message.failure() + QStringLiteral("; ") + box.failure();
    return answer;
}

bool isIdle(const TFormSaveRestore& window) {
    return !window.isBusy() && window.ui()->PanelMain->isVisible() &&
           !window.ui()->PanelEnCours->isVisible();
}

QString databaseState(const QString& path, const QString& before, const QString& backup) {
    if (!QFileInfo::exists(path))
        return QStringLiteral("absent");
    // A database shut down to one user refuses isql while the server's own
    // attachment of the restore is still closing: a few more tries.
    bool online = false;
    // Ten attempts with nine pauses of 300 ms, so a file that is no database costs at least 2.7
    // seconds before it is reported.
    for (int attempt = 1;; ++attempt) {
        try {
            // Mode 0 means online. The value is the last thing isql prints, after the column
            // heading, hence the test on the end of the trimmed output.
            online = ServerFixture::isql(path, QStringLiteral("SELECT MON$SHUTDOWN_MODE FROM "
                                                              "MON$DATABASE;\n"))
                         .trimmed()
                         .endsWith(QLatin1Char('0'));
            break;
        } catch (const std::runtime_error& e) {
            if (attempt == 10)
                return QStringLiteral("not a database (%1)").arg(firstError(e));
            QThread::msleep(300);
        }
    }
    QString rows;
    try {
        const QString digest = ServerFixture::clientsDigest(path);
        // When both digests are equal, this first comparison wins and the rows are reported as
        // unchanged.
        if (digest == before)
            rows = QStringLiteral("its rows as before");
        else if (digest == backup)
            rows = QStringLiteral("the backup's rows");
        else
            rows = QStringLiteral("other rows (%1)").arg(digest.section(QLatin1Char(' '), 0, 0));
    } catch (const std::runtime_error&) {
        rows = QStringLiteral("no table CLIENTS");
    }
    return rows + (online ? QStringLiteral(", online") : QStringLiteral(", shut down"));
}

QString missingPrivilege() {
    if (::geteuid() != 0)
        return QStringLiteral("killing the server and mounting a file system take root; "
                              "run the tests as root to include this case");
    return {};
}

QString sourceDir() {
    // The build must define the macro as a quoted string, since QStringLiteral accepts only a
    // literal.
    return QStringLiteral(SR_SOURCE_DIR);
}

int serverPid() {
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& name : processes) {
        bool number = false;
        const int pid = name.toInt(&number);
        // Entries such as "self" fail the number conversion and are dropped before any link or
        // stat file is read.
        if (number && programOf(pid) == ServerProgram && isGuarded(pid) && isRunning(pid))
            return pid;
    }
    return 0;
}

QStringList serverFilesHolding(const QByteArray& text) {
    // With no server the id is 0, the folder does not exist and the result is an empty list.
    const QString fds = QStringLiteral("/proc/%1/fd").arg(serverPid());
    QStringList found;
    for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::Files | QDir::System)) {
        const QString target = fd.symLinkTarget();
        // Descriptors also point to sockets and pipes, whose link targets are not paths of regular
        // files.
        if (!QFileInfo(target).isFile())
            continue;
        QFile file(target);
        if (file.open(QIODevice::ReadOnly) && file.read(64 * 1024).contains(text))
            found << target;
    }
    return found;
}

bool killServer() {
    // The id is looked up once and kept, so the wait below follows the killed process and not the
    // one its guard starts in its place.
    const int pid = serverPid();
    if (pid == 0) {
        qWarning("no server process to kill");
        return false;
    }
    if (::kill(pid, SIGKILL) != 0) {
        qWarning("kill %d: %s", pid, std::strerror(errno));
        return false;
    }
    // Gone once its guard has reaped it: while it dies, its threads end one
    // by one and its state may still read as running.
    QDeadlineTimer deadline(15000);
    while (QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)) && !deadline.hasExpired())
        QThread::msleep(10);
    // After a timeout, a zombie still has its /proc entry but counts as dead here.
    if (isRunning(pid)) {
        qWarning("the server process %d still runs after SIGKILL", pid);
        return false;
    }
    return true;
}

// Each wait gets half the time: with 20000, ten seconds for the guard, then ten more after the
// script. The script's own run blocks and is not counted, and its exit code is ignored because
// only a listening server counts as success.
bool bringServerBack(int timeoutMs) {
    // fbguard restarts the server by itself; the start script is for when it did not.
    if (waitForServer(timeoutMs / 2))
        return true;
    QProcess::execute(sourceDir() + QStringLiteral("/scripts/firebird-start.sh"), {});
    return waitForServer(timeoutMs / 2);
}

} // namespace FaultSupport
