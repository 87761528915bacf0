/*
 * Runs a child process and follows what it prints by blocking waits and polling, so no event loop
 * has to run. Standard output is read in lines() alone, which cuts the raw bytes into whole lines
 * and keeps them. The searches and waits rescan that growing list from its start, so a line
 * printed earlier satisfies a later wait at once.
 */
#include "DrivenRun.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcessEnvironment>

#include <csignal>

DrivenRun::DrivenRun(const QStringList& arguments, const QString& configHome) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("saverestore-driven")),
        arguments);
    process.waitForStarted();
}

DrivenRun::~DrivenRun() {
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
}

QStringList DrivenRun::lines() {
    pending += process.readAllStandardOutput();
    // Bytes after the last newline stay pending: "box a\nbo" stores "box a" and keeps "bo" until
    // its rest arrives, so a UTF-8 character split between two reads is decoded whole.
    for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
        read << QString::fromUtf8(pending.left(end));
        pending.remove(0, end + 1);
    }
    return read;
}

void DrivenRun::tell() {
    process.write("click\n");
    process.waitForBytesWritten();
}

QString DrivenRun::line(const QString& prefix) {
    for (const QString& printed : lines())
        if (printed.startsWith(prefix))
            return printed;
    return {};
}

QString DrivenRun::errors() {
    errorText += process.readAllStandardError();
    return QString::fromUtf8(errorText);
}

bool DrivenRun::waitForLine(const QString& prefix, int timeoutMs, const QString& after) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Starts afresh on each pass because the whole list is scanned again. The match is tested
        // before this is updated, so one line cannot serve as both `after` and `prefix`.
        bool afterSeen = after.isEmpty();
        for (const QString& printed : lines()) {
            if (afterSeen && printed.startsWith(prefix))
                return true;
            afterSeen = afterSeen || printed.startsWith(after);
        }
        // Tested after the scan, so the last output of a program that has just ended is still
        // searched before giving up.
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(20);
    }
}

bool DrivenRun::signalAndWait(int signalNumber, int timeoutMs) {
    ::kill(static_cast<pid_t>(process.processId()), signalNumber);
    return waitForEnd(timeoutMs);
}

bool DrivenRun::waitForEnd(int timeoutMs) {
    // waitForFinished() returns false for a process that has already finished, hence the state is
    // asked first.
    const bool ended =
        process.state() == QProcess::NotRunning || process.waitForFinished(timeoutMs);
    lines();
    return ended && process.exitStatus() == QProcess::NormalExit;
}

QString DrivenRun::boxAfterClick(const QStringList& arguments, const QString& configHome,
                                 const QString& ending) {
    const QString box = boxOfClick(arguments, configHome);
    return box == ending ? QString() : box;
}

QString DrivenRun::boxOfClick(const QStringList& arguments, const QString& configHome) {
    DrivenRun window(arguments, configHome);
    if (!window.waitForLine(QStringLiteral("box "), 120000))
        return QStringLiteral("no box: ") + window.lines().join('|') + window.errors();
    const QString box = window.line(QStringLiteral("box ")).mid(4);
    window.signalAndWait(SIGTERM, 5000);
    return box;
}
