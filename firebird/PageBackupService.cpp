/*
 * Runs page-level backups and restores as requests to the service manager, each over a connection
 * of its own. backUp() and restore() check that their parameters are present before anything is
 * connected, build the request block and hand it to run(), which starts it, drains the output
 * through the hooks and closes.
 */
#include "firebird/PageBackupService.h"

#include "firebird/EIBClientError.h"
#include "firebird/ServiceParameterBlock.h"

namespace {

// An exception from any step, a hook's included, skips the remaining ones and reaches the caller.
void run(const ServiceLogin& login, const std::vector<char>& request,
         const PageBackupService::Hooks& hooks) {
    ServiceConnection connection(login, hooks.whileConnecting);
    connection.start(request);
    connection.drainOutput(hooks.beforeFetch, hooks.onLine);
    connection.close();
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
