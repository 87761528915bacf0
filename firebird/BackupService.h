#pragma once

#include "firebird/ServiceConnection.h"
#include "firebird/ServiceLogin.h"

#include <functional>
#include <string>

// Runs the server's backup of `database` into `backupFile` (a path on the
// server's side) and drains its verbose output.
//  - beforeFetch runs before every fetch of an output line;
//  - whileOpen runs once the output has ended, before the connection closes;
//  - whileConnecting, when given, runs while the server has not answered
//    the connection yet (see ServiceConnection);
//  - onLine, when given, sees every output line.
// Returns the number of fetches. Throws EIBClientError / EIBInterBaseError,
// and EIBClientError naming the database when the server had to cut its path
// (over 255 bytes), which leaves a backup that cannot be restored.
class BackupService {
public:
    static int Run(const ServiceLogin& login, const std::string& database,
                   const std::string& backupFile, const ServiceConnection::FetchHook& beforeFetch,
                   const std::function<void()>& whileOpen = {},
                   const ServiceConnection::WaitHook& whileConnecting = {},
                   const ServiceConnection::LineHook& onLine = {});

    // The same backup sent to this program over the service connection
    // (the backup file "stdout"), each piece handed to onData as it comes.
    // The server gives no output lines then.
    static int RunStreamed(const ServiceLogin& login, const std::string& database,
                           const ServiceConnection::FetchHook& beforeFetch,
                           const ServiceConnection::DataHook& onData,
                           const ServiceConnection::WaitHook& whileConnecting = {});
};
