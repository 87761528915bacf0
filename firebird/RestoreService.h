#pragma once

#include "firebird/ServiceConnection.h"
#include "firebird/ServiceLogin.h"
#include "firebird/ServiceParameterBlock.h"

#include <string>

// Runs the server's restore of `backupFile` (a path on the server's side)
// over `database`, replacing it, and drains the verbose output.
// noIndex restores without indexes and without validity checks; the new
// database gets pages of `pageSize` bytes. Each line of the output is also
// handed to onLine. whileConnecting, when given, runs while the server has
// not answered the connection yet (see ServiceConnection).
// Returns the number of fetches. Throws EIBClientError / EIBInterBaseError,
// and EIBClientError naming backupFile when the server ends its output
// without having finished the restore.
class RestoreService {
public:
    static int Run(const ServiceLogin& login, const std::string& backupFile,
                   const std::string& database, bool noIndex,
                   const ServiceConnection::FetchHook& beforeFetch,
                   std::uint32_t pageSize = ServiceParameterBlock::kRestorePageSize,
                   const ServiceConnection::LineHook& onLine = {},
                   const ServiceConnection::WaitHook& whileConnecting = {});

    // The same restore fed by this program over the service connection (the
    // backup file "stdin"): `read` gives the backup's bytes as the server
    // asks for them. `name` names the backup in the failure's text.
    static int RunStreamed(const ServiceLogin& login, const std::string& name,
                           const ServiceConnection::InputReader& read, const std::string& database,
                           bool noIndex, const ServiceConnection::FetchHook& beforeFetch,
                           std::uint32_t pageSize = ServiceParameterBlock::kRestorePageSize,
                           const ServiceConnection::LineHook& onLine = {},
                           const ServiceConnection::WaitHook& whileConnecting = {});
};
