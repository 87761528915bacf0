#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Running the command-line tools that tests compare the program with or set
// the machine up by.
namespace TestProcess {

// Runs `program` to its end: its exit code, or -1 when it does not start,
// crashes or outlasts `timeoutMs`.
int run(const QString& program, const QStringList& arguments, int timeoutMs = 30000,
        QProcess::ProcessChannelMode channels = QProcess::SeparateChannels);

} // namespace TestProcess
