#pragma once

#include "OperationObserver.h"
#include "RestoreRequest.h"

// The restore: the source is unpacked (".gbz", in any case) or copied into
// the working file of this user, from which the server's restore service
// replaces the database. The working file is deleted after a restore that
// completed, and left for inspection after one that failed.
//
// Log lines: "Fichier <source> dézippé vers : <working file>" or "Fichier
// <source> copié vers : <working file>", then "Fichier restauré vers
// <database>". Failures are thrown with their text. The observer may stop
// the restore only before the server has started it (OperationCancelled,
// database untouched): a restore cut half way leaves no usable database.
class RestoreOperation {
public:
    static void Run(const RestoreRequest& request, OperationObserver& observer);
};
