#include "firebird/PageBackupService.h"

#include "firebird/EIBClientError.h"
#include "firebird/EIBInterBaseError.h"
#include "firebird/ServerAnswer.h"
#include "firebird/ServiceParameterBlock.h"

namespace {

void run(const ServiceLogin& login, const std::vector<char>& request,
         const PageBackupService::Hooks& hooks) {
    try {
        ServiceConnection connection(login, hooks.whileConnecting);
        connection.start(request);
        connection.drainOutput(hooks.beforeFetch, hooks.onLine);
        connection.close();
    } catch (const EIBInterBaseError& e) {
        if (ServerAnswer::answers(login))
            throw;
        throw EIBInterBaseError(std::string(e.what()) +
                                    "\nLe serveur ne répond plus depuis cet échec : redémarrez-le",
                                e.code());
    } catch (const EIBClientError& e) {
        if (ServerAnswer::answers(login))
            throw;
        throw EIBClientError(std::string(e.what()) +
                             "\nLe serveur ne répond plus depuis cet échec : redémarrez-le");
    }
}

} // namespace

void PageBackupService::backUp(const ServiceLogin& login, const Backup& backup,
                               const Hooks& hooks) {
    if (backup.database.empty() || backup.serverFile.empty())
        throw EIBClientError("start Parameters missing or incorrect");
    run(login,
        ServiceParameterBlock::pageBackupRequest(backup.database, backup.serverFile, backup.level),
        hooks);
}

void PageBackupService::restore(const ServiceLogin& login, const Restore& restore,
                                const Hooks& hooks) {
    if (restore.database.empty() || restore.serverFiles.empty())
        throw EIBClientError("start Parameters missing or incorrect");
    run(login, ServiceParameterBlock::pageRestoreRequest(restore.serverFiles, restore.database),
        hooks);
}
