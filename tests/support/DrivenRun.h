#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// One run of saverestore-driven, the program with a hand on its window (see
// driven/DrivenProgram.cpp), as a child process whose lines are followed.
class DrivenRun {
public:
    // Starts it with `arguments`, its settings under `configHome`.
    DrivenRun(const QStringList& arguments, const QString& configHome);
    ~DrivenRun();
    DrivenRun(const DrivenRun&) = delete;
    DrivenRun& operator=(const DrivenRun&) = delete;

    // Runs the program's click to its closing box, then ends it as systemd
    // would (SIGTERM). Empty when the box said `ending`; otherwise what it
    // said, or that no box came.
    static QString boxAfterClick(const QStringList& arguments, const QString& configHome,
                                 const QString& ending);
    // The same, giving what the box said, or that no box came.
    static QString boxOfClick(const QStringList& arguments, const QString& configHome);

    // Tells a program started with --when-told to click.
    void tell();
    // Waits for a printed line starting with `prefix`, after one starting
    // with `after` when given; true when it came.
    bool waitForLine(const QString& prefix, int timeoutMs = 60000, const QString& after = {});
    // Sends `signalNumber` and waits for the end; true when the program
    // ended by itself (not killed) within `timeoutMs`.
    bool signalAndWait(int signalNumber, int timeoutMs);
    // Waits for the end; true when it came within `timeoutMs`.
    bool waitForEnd(int timeoutMs);

    int exitCode() const { return process.exitCode(); }
    bool crashed() const { return process.exitStatus() == QProcess::CrashExit; }
    // The first line printed that starts with `prefix`, empty when none.
    QString line(const QString& prefix);
    // Every line printed so far.
    QStringList lines();
    // Everything printed on standard error so far.
    QString errors();

private:
    QProcess process;
    QStringList read;
    QByteArray pending;
    QByteArray errorText;
};
