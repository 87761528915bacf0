#include "firebird/BackupService.h"

#include "firebird/EIBClientError.h"
#include "firebird/ServiceParameterBlock.h"

#include <string_view>

namespace {

// gbak keeps the database's path in a field of 255 bytes at most. A longer
// path is cut with only this warning among the output lines, and the backup
// then fails to restore ("Expected database description record").
constexpr std::string_view kTruncationWarning = "is too large in put_asciz(), truncating to";

ServiceConnection started(const ServiceLogin& login, const std::string& database,
                          const ServiceConnection::WaitHook& whileConnecting,
                          const std::vector<char>& request) {
    ServiceConnection connection(login, whileConnecting);
    if (database.empty())
        throw EIBClientError("start Parameters missing or incorrect");
    connection.start(request);
    return connection;
}

} // namespace

int BackupService::Run(const ServiceLogin& login, const std::string& database,
                       const std::string& backupFile,
                       const ServiceConnection::FetchHook& beforeFetch,
                       const std::function<void()>& whileOpen,
                       const ServiceConnection::WaitHook& whileConnecting,
                       const ServiceConnection::LineHook& onLine) {
    ServiceConnection connection =
        started(login, database, whileConnecting,
                ServiceParameterBlock::backupRequest(database, backupFile));
    bool truncated = false;
    const int fetches = connection.drainOutput(beforeFetch, [&](const std::string& line) {
        truncated = truncated || line.find(kTruncationWarning) != std::string::npos;
        if (onLine)
            onLine(line);
    });
    if (truncated)
        throw EIBClientError("La sauvegarde de " + database +
                             " ne pourrait pas être restaurée : le chemin de la base dépasse "
                             "255 octets et le serveur l'a tronqué");
    if (whileOpen)
        whileOpen();
    connection.close();
    return fetches;
}

int BackupService::RunStreamed(const ServiceLogin& login, const std::string& database,
                               const ServiceConnection::FetchHook& beforeFetch,
                               const ServiceConnection::DataHook& onData,
                               const ServiceConnection::WaitHook& whileConnecting) {
    ServiceConnection connection = started(login, database, whileConnecting,
                                           ServiceParameterBlock::streamedBackupRequest(database));
    const int fetches = connection.drainData(beforeFetch, onData);
    connection.close();
    return fetches;
}
