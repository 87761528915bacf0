#pragma once

#include "workflow/BackupOutcome.h"
#include "workflow/BackupRequest.h"
#include "workflow/OperationObserver.h"

// The backup: the server's backup service writes the database into the
// working file of this user, which becomes the target, compressed for a
// ".gbz" and copied for a ".gbk". The target changes only once the server
// has reported success; the working file is gone afterwards, whatever
// happened.
//
// Log lines: "Fichier sauvegardé vers <working file>" once the server's
// output has ended, then "Fichier gbk zippé en <target>" or "Fichier gbk
// copié vers <target>". Failures are thrown with their text; a stop asked
// by the observer (before each fetch) throws OperationCancelled with the
// target as it was. Done, it tells what it made: the kind, the level (a
// page-level backup's, as the server wrote it), the size as stored.
class BackupOperation {
public:
    static BackupOutcome run(const BackupRequest& request, OperationObserver& observer);
};
