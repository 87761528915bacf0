#pragma once

#include "firebird/EIBInterBaseError.h"

#include <optional>

// gbak's refusal of a backup written in a format newer than the ones it
// reads ("Expected backup version 1..10.  Found 11"): a backup of a newer
// server, such as Firebird 4.0's given to a 3.0 server.
struct BackupFormatRefusal {
    int found = 0;  // the backup's format
    int newest = 0; // the newest format this server reads

    // The refusal `error` is, if it is one.
    static std::optional<BackupFormatRefusal> of(const EIBInterBaseError& error);
};
