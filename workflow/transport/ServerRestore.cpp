/*
 * Forwards a restore and its hooks unchanged to RestoreService and hands back its return value,
 * translating only RestoreEndedShort, whose backup() supplies the file named in the sentence.
 */
#include "workflow/transport/ServerRestore.h"

#include "firebird/RestoreEndedShort.h"

int ServerRestore::run(const ServiceLogin& login, const RestoreService::Request& request,
                       const RestoreService::Hooks& hooks) {
    try {
        return RestoreService::run(login, request, hooks);
    } catch (const RestoreEndedShort& fact) {
        throw EIBClientError("La restauration de " + fact.backup() +
                             " n'est pas allée à son terme : le fichier de sauvegarde est "
                             "incomplet ou illisible");
    }
}
