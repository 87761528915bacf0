#include "workflow/verification/BackupVerification.h"

#include "firebird/BackupHeader.h"
#include "firebird/DatabaseAttachment.h"
#include "firebird/RestoreService.h"
#include "firebird/ServiceParameterBlock.h"
#include "utils/FonctionsUtiles.h"
#include "workflow/OperationCancelled.h"
#include "workflow/transport/StreamedSource.h"
#include "workflow/workfolder/WorkFile.h"

#include <memory>

namespace {

struct ScratchRemoval {
    std::string path;
    ~ScratchRemoval() { WorkFile::removeQuietly(path); }
};

// A scratch database on the server's side, dropped through the server
// however the verification ends.
struct ScratchDrop {
    const ServiceLogin& login;
    std::string path;
    ~ScratchDrop() {
        try {
            DatabaseAttachment(login, path).drop();
        } catch (const std::exception&) {
        }
    }
};

using Restore =
    std::function<void(const ServiceConnection::FetchHook&, const ServiceConnection::LineHook&)>;

// The counts of the verifying restore run by `restore`. A stop is only
// noted: the server's restore goes on all the same, and its output is read
// to the end so that the scratch database is not made again after it was
// removed.
RecordCounts restoreCounting(OperationObserver& observer,
                             const std::function<void(const std::string&)>& onLine,
                             const Restore& restore) {
    RecordCounts restored(RecordCounts::Output::Restore);
    bool cancelled = false;
    try {
        restore(
            [&](int fetchNumber) {
                observer.fetched(fetchNumber);
                cancelled = cancelled || observer.cancelRequested();
            },
            [&](const std::string& line) {
                restored.read(line);
                if (onLine)
                    onLine(line);
            });
    } catch (const std::exception&) {
        if (!cancelled)
            throw;
    }
    if (cancelled)
        throw OperationCancelled("sauvegarde annulée");
    return restored;
}

std::string verifiedLine(const RecordCounts& counts) {
    const auto tables = counts.tables().size();
    const auto records = counts.records();
    return "sauvegarde vérifiée : " + std::to_string(tables) +
           (tables > 1 ? " tables, " : " table, ") + std::to_string(records) +
           (records > 1 ? " enregistrements" : " enregistrement");
}

} // namespace

std::string BackupVerification::ScratchDatabase() {
    return GetWorkFilePath("_verification.fdb", "", true);
}

std::string BackupVerification::ScratchBeside(const std::string& database) {
    const auto separator = database.find_last_of("/\\");
    if (separator == std::string::npos)
        throw Exception("La sauvegarde de " + database +
                        " ne peut pas être vérifiée : la base est désignée par un alias, et la "
                        "base d'essai se fait à côté d'elle, sur le serveur ; donnez son chemin");
    return database.substr(0, separator + 1) + "." + database.substr(separator + 1) +
           ".saverestore-verification.fdb";
}

std::string BackupVerification::Run(const ServiceLogin& login, const std::string& workPath,
                                    const RecordCounts& backup, OperationObserver& observer,
                                    const std::function<void(const std::string&)>& onLine) {
    const ScratchRemoval removal{ScratchDatabase()};
    WorkFile::removeQuietly(removal.path);
    const RecordCounts restored =
        restoreCounting(observer, onLine, [&](const auto& beforeFetch, const auto& lineHook) {
            RestoreService::Run(
                login, workPath, removal.path, false, beforeFetch,
                ServiceParameterBlock::restorePageSize(BackupHeader::pageSize(workPath)), lineHook);
        });
    const std::string difference = backup.differenceFrom(restored);
    if (!difference.empty())
        throw Exception(difference);
    return verifiedLine(backup);
}

std::string BackupVerification::RunStreamed(const ServiceLogin& login, const std::string& database,
                                            const std::string& backupFile,
                                            OperationObserver& observer,
                                            const std::function<void(const std::string&)>& onLine) {
    const ScratchDrop drop{login, ScratchBeside(database)};
    const std::unique_ptr<BackupSource> file = StreamedSource::open(backupFile);
    StreamedSource source(*file);
    const RecordCounts restored =
        restoreCounting(observer, onLine, [&](const auto& beforeFetch, const auto& lineHook) {
            RestoreService::RunStreamed(
                login, backupFile,
                [&](char* buffer, std::size_t size) { return source.read(buffer, size); },
                drop.path, false, beforeFetch,
                ServiceParameterBlock::restorePageSize(source.pageSize()), lineHook);
        });
    return verifiedLine(restored);
}
