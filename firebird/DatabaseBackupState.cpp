/*
 * Builds the backup state by folding the lines of the server's header statistics into one value.
 * read() first attaches to the database, so that a missing one fails there, then runs the
 * statistics request and passes each line through fromLine(), which returns the state it was given
 * with whatever that line adds.
 */
#include "firebird/DatabaseBackupState.h"

#include "firebird/DatabaseAttachment.h"
#include "firebird/ServiceConnection.h"
#include "firebird/ServiceParameterBlock.h"

namespace {

constexpr std::string_view guidLabel = "Database backup GUID:";

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

} // namespace

DatabaseBackupState DatabaseBackupState::fromLine(DatabaseBackupState state,
                                                  const std::string& line) {
    // A line without the label leaves the GUID found earlier as it is. The text after the label
    // loses its surrounding blanks, so a label followed by blanks alone gives an empty GUID.
    if (const auto at = line.find(guidLabel); at != std::string::npos)
        state.lastGuid = trimmed(std::string_view(line).substr(at + guidLabel.size()));
    // "Attributes  force write, backup lock" / "..., merge".
    if (line.find("Attributes") != std::string::npos)
        state.locked = line.find("backup lock") != std::string::npos ||
                       line.find("merge") != std::string::npos;
    return state;
}

DatabaseBackupState DatabaseBackupState::read(const ServiceLogin& login,
                                              const std::string& database) {
    // A missing database is told by its attachment in the server's usual
    // words (isc_io_error); the statistics service has its own.
    DatabaseAttachment(login, database).info({isc_info_end}, 8);
    // The attachment above was a temporary, already detached here; its reply is dropped because
    // only a failure matters.
    ServiceConnection connection(login);
    connection.start(ServiceParameterBlock::headerRequest(database));
    DatabaseBackupState state;
    connection.drainOutput({}, [&](const std::string& line) { state = fromLine(state, line); });
    connection.close();
    return state;
}
