#pragma once

#include "firebird/ServiceConnection.h"
#include "firebird/ServiceHooks.h"
#include "firebird/ServiceLogin.h"
#include "firebird/ServiceParameterBlock.h"

#include <string>

// Runs the server's restore of a backup over a database, replacing it, and
// drains the verbose output. The backup is a file on the server's side, or
// comes from this program over the connection as the server asks for it.
// Returns the number of fetches. Throws EIBClientError / EIBInterBaseError,
// and RestoreEndedShort naming the backup when the server ends its output
// without having finished the restore.
class RestoreService {
public:
    struct Request {
        // A path on the server's side; empty: the backup is sent from here,
        // read through Hooks::send.
        std::string serverFile{};
        // The backup as RestoreEndedShort names it; serverFile when empty.
        std::string name{};
        std::string database{};
        // Without indexes and without validity checks.
        bool noIndex = false;
        // The new database's page size.
        std::uint32_t pageSize = ServiceParameterBlock::kRestorePageSize;
    };

    using Hooks = ServiceHooks;

    static int run(const ServiceLogin& login, const Request& request, const Hooks& hooks);
};
