#include "BackupService.h"

#include "EIBClientError.h"
#include "ServiceParameterBlock.h"

int BackupService::Run(const ServiceLogin& login, const std::string& database,
                       const std::string& backupFile,
                       const ServiceConnection::FetchHook& beforeFetch,
                       const std::function<void()>& whileOpen) {
    ServiceConnection connection(login);
    if (database.empty())
        throw EIBClientError("start Parameters missing or incorrect");
    connection.start(ServiceParameterBlock::backupRequest(database, backupFile));
    const int fetches = connection.drainOutput(beforeFetch);
    if (whileOpen)
        whileOpen();
    connection.close();
    return fetches;
}
