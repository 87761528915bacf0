#pragma once

#include "OperationObserver.h"
#include "RestoreRequest.h"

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
// <copy>" when there was a database, then "Fichier restauré vers
// <database>". Failures are thrown with their text. Before the server has
// started, a stop leaves everything as it was (OperationCancelled).
class RestoreOperation {
public:
    static void Run(const RestoreRequest& request, OperationObserver& observer);
    // Puts back the database as it was before the last restore of that path,
    // from its newest safety copy: itself a restore, protected the same way.
    // Throws when there is no copy.
    static void Undo(const RestoreRequest& request, OperationObserver& observer);
};
