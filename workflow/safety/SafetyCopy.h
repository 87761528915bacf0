#pragma once

#include "workflow/safety/DatabasePlace.h"
#include "workflow/transport/Transport.h"

#include <cstdint>
#include <optional>
#include <string>

// The copy of a database taken before a restore replaces it: the server's
// backup of it, compressed, in the folder "replaced" beside the working file,
// named after the database's file, a key of its server and path, and the
// time in UTC, with a record of which database it holds and of its content
// (SafetyCopyList). Copies are told apart by server and path: an undo only
// ever puts back a copy of the same server and path. What stays in the
// folder: SafetyCopyPruning.
class SafetyCopy {
public:
    struct Taking {
        DatabasePlace place;
        // What the database holds when known (it is still what the last
        // restore wrote: LastRestore); empty: the copy is the only one of
        // its content.
        std::string content;
    };

    // Backs `taking.place.database` up by `transport` into the copies'
    // folder (the working folder's way through the pipe "_safety.gbk").
    // Nothing when there is no database at that path (nothing to protect).
    // Throws SafetyCopyImpossible with the server's reason when it exists but
    // cannot be backed up, OperationCancelled when `hooks.cancel` stops it.
    static std::optional<std::string> take(Transport& transport, const Taking& taking,
                                           const Transport::BackupHooks& hooks);

    // The copy an undo of the database at `place` puts back, `lastWritten`
    // being what its last restore wrote (empty when not known): of that
    // server and path only (SafetyCopyList::forUndo).
    static std::optional<std::string> forUndo(const DatabasePlace& place,
                                              const std::string& lastWritten);
    // Whether the folder holds copies of the same path that are not known
    // to be of that server.
    static bool othersOfPath(const DatabasePlace& place);
    static bool hasCopiesOf(const DatabasePlace& place);

    // A key of what a restore of `source` writes: a copy's content when
    // `source` is one of the copies, otherwise the file itself as it is now
    // (path, size, times), with or without indexes.
    enum class Indexes { Built, Skipped };
    static std::string contentOf(const std::string& source, Indexes indexes);

    // The folder's path; Take makes it when missing.
    static std::string folder();
};
