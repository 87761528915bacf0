/*
 * Runs child programs with a time limit and gives back their exit code, or -1 where there is none
 * to trust; for programs that ask questions it also plays the user at the keyboard.
 */
#include "TestProcess.h"

#include <QElapsedTimer>

namespace TestProcess {

int run(const QString& program, const QStringList& arguments, int timeoutMs,
        QProcess::ProcessChannelMode channels) {
    QProcess process;
    process.setProcessChannelMode(channels);
    process.start(program, arguments);
    // After a timeout the child does not live on: destroying the QProcess kills it.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

TerminalRun onTerminal(const QString& command, const QByteArray& prompt, const QByteArray& answer,
                       const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // With -e, script ends with the command's own exit code; its transcript goes to /dev/null.
    process.start(QStringLiteral("script"), {"-qec", command, "/dev/null"});
    QElapsedTimer timer;
    timer.start();
    TerminalRun run;
    // Answers typed so far, compared with the prompts on the whole screen: a prompt split over two
    // reads is still found, and none is answered twice.
    qsizetype typed = 0;
    while (!process.waitForFinished(50) && timer.elapsed() < 60000) {
        run.screen += process.readAll();
        // One line per prompt, once the prompt is up.
        if (run.screen.count(prompt) > typed) {
            process.write(answer + "\n");
            ++typed;
        }
    }
    run.screen += process.readAll();
    // Out of time: the status stays -1, but what was shown is kept.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    if (process.exitStatus() == QProcess::NormalExit)
        run.status = process.exitCode();
    return run;
}

QString shellQuoted(const QString& text) {
    QString quoted = text;
    // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace TestProcess
