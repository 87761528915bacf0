#pragma once

#include "FileTransport.h"
#include "OperationObserver.h"
#include "ServiceLogin.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The copy of a database taken before a restore replaces it: the server's
// backup of it, compressed, in the folder "replaced" beside the working file,
// named after the database file, its path and the time in UTC
// ("<file>.<path key>.<YYYY-MM-DD_HHMMSS-mmm>.gbz"). The three newest of each
// database path are kept.
class SafetyCopy {
public:
    // Backs `database` up through the pipe `pipePath`, or over the service
    // connection when the server cannot see this program's folder (`way`:
    // the pipe is not used then). Nothing when there is
    // no database at that path (nothing to protect). Throws
    // SafetyCopyImpossible with the server's reason when it exists but
    // cannot be backed up, OperationCancelled when the observer stops it.
    // `written` hears the bytes of the copy's backup written so far.
    static std::optional<std::string> Take(const ServiceLogin& login, const std::string& database,
                                           const std::string& pipePath, FileTransport::Way way,
                                           OperationObserver& observer,
                                           const std::function<void(std::uint64_t)>& written = {});

    // The newest copy of `database`, nothing when there is none.
    static std::optional<std::string> Latest(const std::string& database);

    static std::string Folder();
};
