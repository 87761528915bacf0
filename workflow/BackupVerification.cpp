/*
 * Proves a backup by restoring it into a scratch database and comparing the tables and records
 * counted from the restore's output with those counted during the backup. A difference is thrown
 * as an exception; a match returns a sentence for the user. The scratch database sits at one fixed
 * path and is removed before and after.
 */
#include "BackupVerification.h"

#include "BackupHeader.h"
#include "FonctionsUtiles.h"
#include "OperationCancelled.h"
#include "RestoreService.h"
#include "ServiceParameterBlock.h"
#include "WorkFile.h"

namespace {

// Removes the file however Run() is left, by return or by exception.
struct ScratchRemoval {
    std::string path;
    ~ScratchRemoval() { WorkFile::removeQuietly(path); }
};

} // namespace

std::string BackupVerification::ScratchDatabase() {
    return GetWorkFilePath("_verification.fdb", "", true);
}

std::string BackupVerification::Run(const ServiceLogin& login, const std::string& workPath,
                                    const RecordCounts& backup, OperationObserver& observer,
                                    const std::function<void(const std::string&)>& onLine) {
    const ScratchRemoval removal{ScratchDatabase()};
    WorkFile::removeQuietly(removal.path);
    RecordCounts restored(RecordCounts::Output::Restore);
    // A stop is only noted: the server's restore goes on all the same, and
    // its output is read to the end so that the scratch database is not
    // made again after it was removed.
    bool cancelled = false;
    try {
        RestoreService::Run(
            login, workPath, removal.path, false,
            [&](int fetchNumber) {
                observer.fetched(fetchNumber);
                // Once true it stays true, and the observer is not asked again.
                cancelled = cancelled || observer.cancelRequested();
            },
            ServiceParameterBlock::restorePageSize(BackupHeader::pageSize(workPath)),
            [&](const std::string& line) {
                restored.read(line);
                if (onLine)
                    onLine(line);
            });
    } catch (const std::exception&) {
        // After a stop, a failed restore is reported as the cancellation below, not as an error.
        if (!cancelled)
            throw;
    }
    if (cancelled)
        throw OperationCancelled("sauvegarde annulée");
    // An empty text means that both counts agree.
    const std::string difference = backup.differenceFrom(restored);
    if (!difference.empty())
        throw Exception(difference);
    const auto tables = backup.tables().size();
    const auto records = backup.records();
    // Zero takes the singular, as in French: "0 table", "1 table", "2 tables".
    return "sauvegarde vérifiée : " + std::to_string(tables) +
           (tables > 1 ? " tables, " : " table, ") + std::to_string(records) +
           (records > 1 ? " enregistrements" : " enregistrement");
}
