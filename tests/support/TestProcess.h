#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Running the command-line tools that tests compare the program with or set
// the machine up by.
namespace TestProcess {

// Runs `program` to its end: its exit code, or -1 when it does not start,
// crashes or outlasts `timeoutMs`.
int run(const QString& program, const QStringList& arguments, int timeoutMs = 30000,
        QProcess::ProcessChannelMode channels = QProcess::SeparateChannels);

// What a command run on a terminal showed, and its exit code (-1 when it
// crashed or took more than a minute).
struct TerminalRun {
    int status = -1;
    QByteArray screen;
};

// Runs the shell command `command` on a terminal that script(1) makes, as a
// user at a keyboard: `answer` and a new line are typed each time `prompt`
// appears on the screen.
TerminalRun
onTerminal(const QString& command, const QByteArray& prompt, const QByteArray& answer,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// `text` as one word of a shell command.
QString shellQuoted(const QString& text);

} // namespace TestProcess
