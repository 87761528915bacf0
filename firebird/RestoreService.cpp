#include "RestoreService.h"

#include "ServiceParameterBlock.h"

int RestoreService::Run(const ServiceLogin& login, const std::string& backupFile,
                        const std::string& database, bool noIndex,
                        const ServiceConnection::FetchHook& beforeFetch) {
    ServiceConnection connection(login);
    connection.start(ServiceParameterBlock::restoreRequest(backupFile, database, noIndex));
    const int fetches = connection.drainOutput(beforeFetch);
    connection.close();
    return fetches;
}
