#pragma once

#include "firebird/ServiceConnection.h"
#include "firebird/ServiceHooks.h"
#include "firebird/ServiceLogin.h"

#include <functional>
#include <string>

// Runs the server's backup of a database and drains what it sends: its
// verbose output when it writes the backup into a file on its side, the
// backup itself when it sends it to this program over the connection (the
// server gives no output lines then). Returns the number of fetches. Throws
// EIBClientError / EIBInterBaseError, and DatabasePathCut when the server had
// to cut the database's path (over 255 bytes), which leaves a backup that
// cannot be restored.
class BackupService {
public:
    struct Request {
        std::string database{};
        // A path on the server's side; empty: the backup comes here, each
        // piece to Hooks::received.
        std::string serverFile{};
    };

    using Hooks = ServiceHooks;

    static int run(const ServiceLogin& login, const Request& request, const Hooks& hooks);
};
