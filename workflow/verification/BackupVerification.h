#pragma once

#include "firebird/ServiceLogin.h"
#include "workflow/OperationObserver.h"
#include "workflow/verification/RecordCounts.h"

#include <functional>
#include <string>

// Proves a backup by restoring it: the server restores the working file into
// a scratch database of this user, the restore must run to its end, and every
// table must get the record count the backup's own output gave. The scratch
// database is gone afterwards, whatever happened, and one left by a killed
// run is removed before the next verification.
class BackupVerification {
public:
    // `workPath`: the working file, holding the backup as the server wrote
    // it. Returns the log line "sauvegarde vérifiée : N tables, M
    // enregistrements"; throws Exception saying what failed, or
    // OperationCancelled when the observer stopped it.
    // `onLine` sees each line of the restore's output.
    static std::string Run(const ServiceLogin& login, const std::string& workPath,
                           const RecordCounts& backup, OperationObserver& observer,
                           const std::function<void(const std::string&)>& onLine = {});

    // The same for a backup made over the service connection, which the
    // server sent with no output lines: it is sent back the same way
    // (`backupFile`, unpacked when compressed) into a scratch database beside
    // `database` on the server, the one place it is known to write, and
    // dropped there afterwards. The restore must run to its end; there are
    // no counts of the backup to compare with, the line tells the
    // restore's.
    static std::string RunStreamed(const ServiceLogin& login, const std::string& database,
                                   const std::string& backupFile, OperationObserver& observer,
                                   const std::function<void(const std::string&)>& onLine = {});

    // The scratch database, beside the working file.
    static std::string ScratchDatabase();
    // The scratch database beside `database`, in the server's own terms.
    // Throws Exception when `database` is an alias, with no folder.
    static std::string ScratchBeside(const std::string& database);
};
