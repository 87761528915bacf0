#pragma once

#include "workflow/Cancellation.h"
#include "workflow/OperationObserver.h"
#include "workflow/progress/RecordCounts.h"
#include "workflow/storage/FilteredStorage.h"
#include "workflow/transport/Transport.h"

#include <functional>
#include <optional>
#include <string>

// Proves a backup by restoring it: the server restores it into a scratch
// database (Transport::scratchDatabase), the restore must run to its end,
// and, when the backup's own output gave counts, every table must get the
// record count it gave. A page-level backup's chain is restored through
// Transport::pages(), and the server's validation must find no fault. The
// scratch database is gone afterwards, whatever happened, and one left by a
// killed run goes before.
class BackupVerification {
public:
    struct Proof {
        std::string database{};
        // The backup just written, in `storage`.
        const FilteredStorage& storage;
        std::string backup{};
        // The counts of the backup's output; none when the server gave no
        // output lines (the line then tells the restore's counts).
        const std::optional<RecordCounts>& counts;
    };

    struct Hooks {
        OperationObserver& observer;
        // A stop is only noted while the server restores, then honoured.
        const Cancellation& cancel;
        // Sees each line of the restore's output.
        std::function<void(const std::string&)> onLine{};
    };

    // Returns the log line "sauvegarde vérifiée : N tables, M
    // enregistrements"; throws Exception saying what failed, or
    // OperationCancelled.
    static std::string run(Transport& transport, const Proof& proof, const Hooks& hooks);
};
