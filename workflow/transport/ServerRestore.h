#pragma once

#include "firebird/RestoreService.h"

// The server's restore (RestoreService) as the transports run it: a restore
// that ended short becomes the user's sentence, naming the backup, in an
// EIBClientError as every other failure of the client side; any other
// failure goes on as it came.
namespace ServerRestore {

int run(const ServiceLogin& login, const RestoreService::Request& request,
        const RestoreService::Hooks& hooks);

} // namespace ServerRestore
