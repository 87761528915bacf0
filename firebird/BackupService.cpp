#include "firebird/BackupService.h"

#include "firebird/DatabasePathCut.h"
#include "firebird/EIBClientError.h"
#include "firebird/ServiceParameterBlock.h"

#include <string_view>

namespace {

// gbak keeps the database's path in a field of 255 bytes at most. A longer
// path is cut with only this warning among the output lines, and the backup
// then fails to restore ("Expected database description record").
constexpr std::string_view kTruncationWarning = "is too large in put_asciz(), truncating to";

std::vector<char> requestFor(const BackupService::Request& request) {
    if (request.serverFile.empty())
        return ServiceParameterBlock::streamedBackupRequest(request.database);
    return ServiceParameterBlock::backupRequest(request.database, request.serverFile);
}

// The output lines, checked for the cut path.
int drainLines(ServiceConnection& connection, const BackupService::Request& request,
               const BackupService::Hooks& hooks) {
    bool truncated = false;
    const int fetches = connection.drainOutput(hooks.beforeFetch, [&](const std::string& line) {
        truncated = truncated || line.find(kTruncationWarning) != std::string::npos;
        if (hooks.onLine)
            hooks.onLine(line);
    });
    if (truncated)
        throw DatabasePathCut(request.database);
    return fetches;
}

} // namespace

int BackupService::run(const ServiceLogin& login, const Request& request, const Hooks& hooks) {
    ServiceConnection connection(login, hooks.whileConnecting);
    if (request.database.empty())
        throw EIBClientError("start Parameters missing or incorrect");
    connection.start(requestFor(request));
    const int fetches = request.serverFile.empty()
                            ? connection.drainData(hooks.beforeFetch, hooks.received)
                            : drainLines(connection, request, hooks);
    if (hooks.whileOpen)
        hooks.whileOpen();
    connection.close();
    return fetches;
}
