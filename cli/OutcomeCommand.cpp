/*
 * Starts the given command as a process, with the operation's summary in its environment, waits
 * for it within a time limit and words the way it ended. An empty string means success; each
 * failure text begins with the option and the command.
 */
#include "cli/OutcomeCommand.h"

#include "cli/CommandWords.h"

#include <QProcess>

namespace OutcomeCommand {

QString run(const QString& option, const QString& command, const OperationSummary& summary,
            QString& output, int timeoutMs) {
    const QString named = QStringLiteral("La commande --%1 « %2 »").arg(option, command);
    // CommandLineArguments refused a command without words.
    QStringList words = CommandWords::split(command).value_or(QStringList());
    if (words.isEmpty())
        return named + QStringLiteral(" n'a aucun mot");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SAVERESTORE_OUTCOME"), summary.outcome);
    environment.insert(QStringLiteral("SAVERESTORE_DATABASE"), summary.database);
    environment.insert(QStringLiteral("SAVERESTORE_FILE"), summary.file);
    environment.insert(QStringLiteral("SAVERESTORE_MESSAGE"), summary.message);
    environment.insert(QStringLiteral("SAVERESTORE_OPERATION"), summary.operation);
    environment.insert(QStringLiteral("SAVERESTORE_SERVER"), summary.server);
    environment.insert(QStringLiteral("SAVERESTORE_JSON"), QString::fromUtf8(summary.toJson()));
    QProcess process;
    process.setProcessEnvironment(environment);
    // Standard error joins standard output, so the one readAll below collects both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    // Both parameters are const references: the list has lost its first word by the time start
    // reads it, whichever argument is evaluated first.
    process.start(words.takeFirst(), words);
    if (!process.waitForStarted())
        return named + QStringLiteral(" n'a pas pu être lancée : ") + process.errorString();
    const bool ended = process.waitForFinished(timeoutMs);
    if (!ended) {
        process.kill();
        // kill does not wait for the end; this does, before the output is read and the QProcess
        // destroyed.
        process.waitForFinished();
    }
    output = QString::fromUtf8(process.readAll());
    // Tested before the exit status, because a command killed above also ends abnormally and would
    // be told as interrupted.
    if (!ended)
        return named + QStringLiteral(" a été arrêtée au bout de %1 s").arg(timeoutMs / 1000);
    if (process.exitStatus() != QProcess::NormalExit)
        return named + QStringLiteral(" a été interrompue");
    if (process.exitCode() != 0)
        return named + QStringLiteral(" a fini avec le code %1").arg(process.exitCode());
    return {};
}

} // namespace OutcomeCommand
