#pragma once

#include "OperationObserver.h"
#include "RecordCounts.h"
#include "ServiceLogin.h"

#include <functional>
#include <string>

// The server's backup of a database into a file of this machine: the server
// writes into a named pipe at `pipePath`, which the program compresses or
// copies into `destination` as it comes; where the folder takes no pipe,
// the server writes a plain file there, compressed or copied afterwards and
// left for the caller. `destination` changes only once the server has
// reported success.
//
// The observer hears each fetch and may stop the backup at each one
// (OperationCancelled, `destination` as it was): the pipe then refuses what
// the server writes, which ends its backup, and the output is read to that
// end so that no server work outlives the call. `whileOpen` runs once the
// output has ended, before the connection closes.
class ServerBackup {
public:
    // Returns true when `pipePath` holds the plain backup afterwards (no
    // pipe could be made there).
    static bool Run(const ServiceLogin& login, const std::string& database,
                    const std::string& pipePath, const std::string& destination, bool compressed,
                    RecordCounts& counts, OperationObserver& observer,
                    const std::function<void()>& whileOpen = {});
};
