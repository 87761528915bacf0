#pragma once

#include "firebird/ServiceLogin.h"
#include "workflow/OperationObserver.h"
#include "workflow/storage/BackupContents.h"
#include "workflow/verification/RecordCounts.h"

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
// output has ended, before the connection closes; `written` hears the bytes
// of the backup written so far, at each line of the server's output.
//
// A compressed destination written through the pipe carries what the
// backup holds (BackupContents) after its zstd frame.
class ServerBackup {
public:
    struct Outcome {
        // `pipePath` holds the plain backup afterwards (no pipe could be
        // made there).
        bool workFileHoldsIt = false;
        BackupContents contents;
    };

    static Outcome Run(const ServiceLogin& login, const std::string& database,
                       const std::string& pipePath, const std::string& destination, bool compressed,
                       RecordCounts& counts, OperationObserver& observer,
                       const std::function<void()>& whileOpen = {},
                       const std::function<void(std::uint64_t)>& written = {});

    // The same backup sent over the service connection, for a server that
    // cannot see this program's files: compressed or copied into
    // `destination` as it arrives, which changes only once the server has
    // sent all of it. The server gives no output lines then: `counts` stays
    // empty and the contents hold the backup's size alone. The observer may
    // stop it before each fetch (OperationCancelled).
    static Outcome RunStreamed(const ServiceLogin& login, const std::string& database,
                               const std::string& destination, bool compressed,
                               OperationObserver& observer,
                               const std::function<void(std::uint64_t)>& written = {});
};
