#pragma once

#include "workflow/OperationObserver.h"
#include "workflow/RestoreRequest.h"

#include <string>

struct UndoOptions {
    // Puts the copy back without asking even when the database has been
    // used since its last restore.
    bool evenIfUsedSince = false;
};

// Which safety copy an undo of a restore puts back: the one from before the
// restores that gave the database what it holds, of that server and path
// only (SafetyCopy::forUndo), whether the database was used since or not.
class UndoChoice {
public:
    // The copy to restore over `request.database`. Throws Exception when
    // there is no such copy. When the database has been used since its last
    // restore, asks the observer first; no (or nobody to answer) throws
    // UndoRefused.
    static std::string copyFor(const RestoreRequest& request, OperationObserver& observer,
                               const UndoOptions& options);
};
