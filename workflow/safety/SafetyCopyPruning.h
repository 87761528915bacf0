#pragma once

#include "workflow/OperationObserver.h"
#include "workflow/safety/DatabasePlace.h"

#include <string>

// What leaves the copies' folder after a new copy is taken. A copy whose
// content the new copy holds too (the database had not been used since the
// restore that wrote it) goes at once. Beyond the size the per-machine
// setting ReplacedMaxMB gives (mebibytes; empty: no bound), the oldest copies
// go, those of other databases first, each with a line in the log. Never
// deleted: the copy just taken, the file the restore under way reads, and
// for each database the copy an undo would put back (so never the only copy
// of a database).
class SafetyCopyPruning {
public:
    struct Kept {
        // The database the restore under way replaces.
        DatabasePlace place;
        std::string taken;
        std::string restoreSource;
        // What the restore under way writes (SafetyCopy::contentOf).
        std::string restoredContent;
    };

    // Never throws: a failure leaves copies, says so in the log.
    static void run(const Kept& kept, OperationObserver& observer);
};
