#pragma once

#include "workflow/OperationObserver.h"
#include "workflow/RestoreRequest.h"
#include "workflow/safety/UndoChoice.h"

// The restore: the source is unpacked (".gbz", in any case) or copied into
// the working file of this user, from which the server's restore service
// replaces the database. The working file is deleted after a restore that
// completed, and left for inspection after one that failed.
//
// A database already at that path is never lost: it is first backed up
// (SafetyCopy), and a restore that fails in any way, or that the observer
// asked to stop once the server had started it, is followed by the restore
// of that copy over the path; the failure's text then says whether the
// previous database was put back, or where its copy is. A database that
// cannot be backed up is replaced only when the observer confirms it.
//
// Log lines: "Fichier <source> dézippé vers : <working file>" or "Fichier
// <source> copié vers : <working file>", "Copie de sécurité de <database> :
// <copy>" when there was a database, the copies deleted from the copies'
// folder (SafetyCopyPruning), then "Fichier restauré vers <database>". What
// a restore that went through wrote is recorded (LastRestore). Failures are thrown with their text.
// Before the server has started, a stop leaves everything as it was (OperationCancelled).

class RestoreOperation {
public:
    static void run(const RestoreRequest& request, OperationObserver& observer);
    // Puts back the database as it was before the restores that gave it what
    // it holds, from the safety copy UndoChoice picks: itself a restore,
    // protected the same way. Throws what UndoChoice throws, with everything
    // as it was.
    static void undo(const RestoreRequest& request, OperationObserver& observer,
                     const UndoOptions& options = {});
};
