/*
 * Runs one command line from its arguments to the exit status. run() parses, answers help and
 * status at once, and otherwise hands over to backup(), restore() or undo(), which report failure
 * by throwing. An OperationSummary travels along: the operation fills in what it learns, run() or
 * fail() sets the outcome and message, and afterRun() passes it to the history and the command of
 * the outcome. The JSON line comes last on standard output, while errors go to the other stream.
 */
#include "cli/CommandLineRun.h"

#include "cli/BackupPattern.h"
#include "cli/BackupRotation.h"
#include "cli/CommandLineHelp.h"
#include "cli/CommandLineKeys.h"
#include "cli/CommandLineLogin.h"
#include "cli/CommandLineStatus.h"
#include "cli/ConsoleObserver.h"
#include "cli/ExitStatus.h"
#include "cli/FailureText.h"
#include "cli/OperationSummary.h"
#include "cli/OutcomeCommand.h"
#include "cli/SecretFile.h"
#include "cli/TerminalSecret.h"
#include "cli/UsageError.h"
#include "dialogs/PasswordHash.h"
#include "history/BackupMetrics.h"
#include "history/OperationHistory.h"
#include "utils/SystemSettings.h"
#include "workflow/BackupOperation.h"
#include "workflow/OperationOutcome.h"
#include "workflow/RestoreOperation.h"
#include "workflow/TerminationSignals.h"
#include "workflow/safety/ServerName.h"
#include "workflow/safety/UndoRefused.h"
#include "workflow/storage/PageChain.h"
#include "workflow/storage/StorageChoice.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <system_error>

namespace {

using Command = CommandLineArguments::Command;

StoreOptions storeOptions(const CommandLineArguments& arguments) {
    // 0 stands for no rate given; it cannot be mistaken for a typed one, since the parser refuses
    // rates below 1.
    return {.endpoint = arguments.endpoint.toStdString(),
            .limitRate = arguments.limitRate.value_or(0)};
}

qint64 sizeOf(const std::string& name, const StoreOptions& options) {
    return static_cast<qint64>(StorageChoice::sizeOf(name, options));
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

// The server's texts end their lines as Windows does; a console, a log file
// and the journal want one line end.
QString consoleText(const char* text) {
    QString lines = QString::fromUtf8(text);
    // The pairs go first: were a lone \r replaced before them, each \r\n would turn into two line
    // ends.
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return lines;
}

// The window's password dialog guards the restore without indexes; here the
// same master code, checked against the same setting, read from a file or
// typed without echo.
void checkMasterCode(const CommandLineArguments& arguments) {
    const std::string code =
        arguments.masterCodeFile.isEmpty()
            ? TerminalSecret::ask("Code maître : ", "--no-index demande le code maître : sur "
                                                    "un terminal, ou dans un fichier donné par "
                                                    "--master-code-file")
            : SecretFile::read(arguments.masterCodeFile, "code maître");
    // A wrong code is thrown as an Exception and not as a UsageError, so run() reports a failed
    // operation, not a badly formed command.
    if (!entryUnlocks(code, std::string(), SystemSetting("MasterCode")))
        throw Exception("Mot de passe incorrect");
}

// The system's text for a failure of its own, the program's otherwise.
std::string reason(const std::exception& failure) {
    // For a system_error, what() may put the caller's context before the system's text; the code's
    // message is that text alone.
    if (const auto* system = dynamic_cast<const std::system_error*>(&failure))
        return system->code().message();
    return failure.what();
}

} // namespace

// Streams cannot be copied, so the two given here are used directly and have to outlive the
// object.
CommandLineRun::CommandLineRun(std::ostream& out, std::ostream& err, bool outIsTerminal)
    : out_(out), err_(err), terminal_(outIsTerminal) {}

// A command line that cannot be parsed returns early, with no line in the history and no command
// run. A UsageError thrown later, such as a missing user, goes through fail() and afterRun() like
// any other failure.
int CommandLineRun::run(const QStringList& arguments) {
    CommandLineArguments parsed;
    try {
        parsed = CommandLineArguments::parse(arguments);
    } catch (const UsageError& e) {
        err_ << e.what() << "\nAide : saverestore --help\n" << std::flush;
        // Monitoring reads the last JSON line: it must not be the last run's.
        if (arguments.contains(QStringLiteral("--json"))) {
            // The parse failed, so nothing in parsed can be used: the operation is taken from the
            // raw first argument, and --json is searched for in the raw list.
            OperationSummary summary;
            summary.operation = arguments.value(0);
            summary.outcome = QStringLiteral("usage");
            summary.message = QString::fromUtf8(e.what());
            out_ << summary.toJson().toStdString() << '\n' << std::flush;
        }
        // For status, 2 already means CRITICAL to the monitoring, so a badly formed status command
        // needs a code of its own.
        return arguments.value(0) == QLatin1String("status") ? ExitStatus::statusBadUsage
                                                             : ExitStatus::badUsage;
    }
    if (parsed.command == Command::Help) {
        out_ << utf8(CommandLineHelp::text()) << std::flush;
        return ExitStatus::done;
    }
    // Leaves before the signals are installed and without afterRun(): asking for the status is not
    // an operation.
    if (parsed.command == Command::Status)
        return CommandLineStatus::run(parsed, out_);
    TerminationSignals::install();

    const bool isBackup = parsed.command == Command::Backup;
    const bool isUndo = parsed.command == Command::Undo;
    OperationSummary summary;
    summary.operation = isBackup ? QStringLiteral("backup")
                        : isUndo ? QStringLiteral("undo")
                                 : QStringLiteral("restore");
    // The summary gets the normalised name, whereas the login is made from the server as typed.
    summary.server = QString::fromStdString(ServerName::normalised(utf8(parsed.server)));
    summary.database = parsed.database;
    // For a backup this is still the pattern; backup() replaces it with the real name. A failure
    // before that point leaves the pattern in the summary.
    summary.file = isBackup ? parsed.output : parsed.input;
    summary.time = QDateTime::currentDateTime();
    ConsoleObserver observer(out_, terminal_);
    QElapsedTimer clock;
    clock.start();
    int status = ExitStatus::done;
    try {
        if (isBackup)
            backup(parsed, summary, observer);
        else if (isUndo)
            undo(parsed, observer);
        else
            restore(parsed, summary, observer);
        summary.outcome = QString::fromStdString(OperationOutcome::done);
        summary.message = isBackup ? QStringLiteral("sauvegarde terminée")
                          : isUndo ? QStringLiteral("la base est remise comme avant la dernière "
                                                    "restauration")
                                   : QStringLiteral("restauration terminée");
        observer.logLine(utf8(summary.message));
    } catch (const UsageError& e) {
        status = ExitStatus::badUsage;
        fail(summary, QStringLiteral("usage"), e, observer);
    } catch (const std::exception& e) {
        // A failed verification has its own exit status because a backup was written all the same;
        // the other outcomes given here share "failed".
        const std::string outcome = OperationOutcome::of(e);
        status =
            outcome == "verification-failed" ? ExitStatus::verificationFailed : ExitStatus::failed;
        fail(summary, QString::fromStdString(outcome), e, observer);
    }
    // elapsed() counts milliseconds: 1500 becomes 1.5 seconds.
    summary.seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    // Runs after a success and after a failure alike. The status is already settled, so nothing
    // that goes wrong in there changes the exit code.
    afterRun(parsed, summary);
    if (parsed.json)
        out_ << summary.toJson().toStdString() << '\n' << std::flush;
    return status;
}

void CommandLineRun::backup(const CommandLineArguments& arguments, OperationSummary& summary,
                            ConsoleObserver& observer) {
    const BackupPattern pattern(arguments.output, arguments.database);
    // Checked before the login and the backup: without {date} the names carry no date for the
    // rotation to go by.
    if ((arguments.keep || arguments.keepDays) && !pattern.hasDate())
        throw UsageError(std::string(arguments.keep ? "--keep" : "--keep-days") +
                         " demande un motif qui contient {date} dans --output");
    const ServiceLogin login = CommandLineLogin::from(arguments);
    // The time is read once and the resulting name used throughout, so the file written, the
    // summary and the rotation agree on it.
    const QString named = pattern.fileFor(QDateTime::currentDateTime());
    const QString target = QString::fromStdString(StorageChoice::fullName(utf8(named)));
    summary.file = target;
    BackupRequest request;
    request.login = login;
    request.database = utf8(arguments.database);
    request.target = utf8(target);
    request.verify = arguments.verify;
    request.keys = CommandLineKeys::from(arguments);
    request.store = storeOptions(arguments);
    // No level means that --incremental lets the operation choose it. Otherwise the level is the
    // one typed, or 0 when none was.
    request.level = arguments.incremental
                        ? std::nullopt
                        : std::optional<std::uint32_t>(arguments.level.value_or(0));
    request.fullEveryDays = arguments.fullEveryDays;
    request.maxLevel =
        static_cast<std::uint32_t>(arguments.maxLevel.value_or(PageChain::defaultMaxLevel));
    const BackupOutcome made = BackupOperation::run(request, observer);
    // Copied before the rotation, so the summary has these values even if a deletion throws.
    summary.verified = made.verified;
    summary.bytes = static_cast<qint64>(made.bytes);
    summary.kind = QString::fromStdString(made.kind);
    summary.level = static_cast<int>(made.level);
    // Only once the new backup is there: a failed one leaves the old ones.
    if (!arguments.keep && !arguments.keepDays)
        return;
    // The time is read again after the backup, so --keep-days counts from its end and not from the
    // start of the run.
    const BackupRotation::Retention retention{
        .newest = arguments.keep, .days = arguments.keepDays, .now = QDateTime::currentDateTime()};
    // The deletions are all done before the first of these lines is logged, since remove() returns
    // the whole list.
    for (const QString& removed :
         BackupRotation::remove(*StorageChoice::forName(request.target, request.store), pattern,
                                retention, target))
        observer.logLine("Ancienne sauvegarde supprimée : " + utf8(removed));
}

void CommandLineRun::restore(const CommandLineArguments& arguments, OperationSummary& summary,
                             ConsoleObserver& observer) {
    // The login comes before the master code, so a missing user or password is reported without
    // first making someone type the code.
    const ServiceLogin login = CommandLineLogin::from(arguments);
    if (arguments.noIndex)
        checkMasterCode(arguments);
    RestoreRequest request;
    request.login = login;
    request.source = utf8(arguments.input);
    request.database = utf8(arguments.database);
    request.noIndex = arguments.noIndex;
    request.keys = CommandLineKeys::from(arguments);
    request.store = storeOptions(arguments);
    RestoreOperation::run(request, observer);
    // Asked only once the restore has succeeded; after a failure the summary keeps its initial
    // size.
    summary.bytes = sizeOf(request.source, request.store);
}

void CommandLineRun::undo(const CommandLineArguments& arguments, ConsoleObserver& observer) {
    RestoreRequest request;
    request.login = CommandLineLogin::from(arguments);
    request.database = utf8(arguments.database);
    try {
        RestoreOperation::undo(request, observer, {.evenIfUsedSince = arguments.force});
    } catch (const UndoRefused& e) {
        // Rethrown with the same type, since run() derives the outcome from the exception; only
        // the text gains the hint about --force.
        throw UndoRefused(std::string(e.what()) + " ; --force l'annule quand même");
    }
}

// Records a failure in the summary and shows it, but leaves the exit status to run().
void CommandLineRun::fail(OperationSummary& summary, const QString& outcome,
                          const std::exception& failure, ConsoleObserver& observer) {
    summary.outcome = outcome;
    summary.message = consoleText(FailureText::of(failure).c_str());
    // Comes before the error is written, so that the message does not land in the middle of a
    // progress line on a terminal.
    observer.endProgress();
    err_ << utf8(summary.message) << '\n';
    if (dynamic_cast<const UsageError*>(&failure) != nullptr)
        err_ << "Aide : saverestore --help\n";
    err_ << std::flush;
}

// Each step catches or prints its own failure: a history that cannot be written stops neither the
// metrics nor the command.
void CommandLineRun::afterRun(const CommandLineArguments& arguments,
                              const OperationSummary& summary) {
    const OperationHistory history;
    try {
        history.append(summary);
    } catch (const std::exception& e) {
        err_ << "L'historique " << history.file().path() << " n'a pas pu être écrit : " << reason(e)
             << '\n';
    }
    if (!arguments.metricsDir.isEmpty()) {
        // Under the history's lock: the last of two runs writes both.
        try {
            // The records are read inside the lock as well, so that no other run can append
            // between the reading and the writing of the metrics.
            history.file().whileLocked(
                [&] { BackupMetrics::write(utf8(arguments.metricsDir), history.records()); });
        } catch (const std::exception& e) {
            err_ << "Les métriques de " << utf8(arguments.metricsDir)
                 << " n'ont pas pu être écrites : " << reason(e) << '\n';
        }
    }
    const bool succeeded = summary.succeeded();
    const QString& command = succeeded ? arguments.onSuccess : arguments.onFailure;
    if (!command.isEmpty()) {
        QString output;
        // The returned text is empty when the command went well; what the command printed comes
        // back through output.
        const QString failure = OutcomeCommand::run(succeeded ? QStringLiteral("on-success")
                                                              : QStringLiteral("on-failure"),
                                                    command, summary, output);
        // Standard output ends with the summary: the command's lines go with the errors.
        err_ << utf8(output);
        if (!failure.isEmpty())
            err_ << utf8(failure) << '\n';
    }
    err_ << std::flush;
}
