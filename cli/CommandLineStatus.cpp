/*
 * Reads the operation history, has BackupStatus judge it against the options of the command line,
 * and prints the verdict as one line or one JSON object. The printed text and the returned number
 * come from the same BackupStatus.
 */
#include "cli/CommandLineStatus.h"

#include "history/BackupStatus.h"
#include "history/OperationHistory.h"
#include "workflow/safety/ServerName.h"

#include <system_error>

namespace CommandLineStatus {

int run(const CommandLineArguments& arguments, std::ostream& out) {
    const OperationHistory history;
    const BackupStatus::Options options{
        .database = arguments.database,
        .serverName =
            [](const QString& server) {
                return QString::fromStdString(ServerName::normalised(server.toStdString()));
            },
        .maxAgeHours =
            arguments.maxAgeHours ? *arguments.maxAgeHours : BackupStatus::configuredMaxAgeHours(),
        .now = QDateTime::currentDateTime()};
    // A system_error from reading or judging the history still ends in a printed status, with the
    // file's path and the system's message; other exceptions pass to the caller.
    const BackupStatus status = [&] {
        try {
            return BackupStatus(history.records(), options);
        } catch (const std::system_error& e) {
            return BackupStatus::unknown(QStringLiteral("history %1: %2")
                                             .arg(QString::fromStdString(history.file().path()),
                                                  QString::fromStdString(e.code().message())));
        }
    }();
    out << (arguments.json ? status.json().toStdString() : status.line().toStdString()) << '\n'
        << std::flush;
    return status.exitStatus();
}

} // namespace CommandLineStatus
