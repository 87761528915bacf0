#include "workflow/RestoreOperation.h"

#include "exceptions/Exception.h"
#include "files/FileRemoval.h"
#include "firebird/BackupFormatRefusal.h"
#include "utils/FonctionsUtiles.h"
#include "workflow/Cancellation.h"
#include "workflow/DeferredStop.h"
#include "workflow/OperationCancelled.h"
#include "workflow/RequestRefused.h"
#include "workflow/Sentence.h"
#include "workflow/progress/RestorePhases.h"
#include "workflow/safety/LastRestore.h"
#include "workflow/safety/PutBack.h"
#include "workflow/safety/SafetyCopy.h"
#include "workflow/safety/SafetyCopyImpossible.h"
#include "workflow/safety/SafetyCopyPruning.h"
#include "workflow/storage/BackupFileName.h"
#include "workflow/storage/PageChain.h"
#include "workflow/storage/StorageChoice.h"
#include "workflow/transport/PageTransport.h"
#include "workflow/transport/TransportChoice.h"
#include "workflow/workfolder/KilledRun.h"
#include "workflow/workfolder/OperationRecord.h"
#include "workflow/workfolder/WorkFile.h"
#include "workflow/workfolder/WorkFileLock.h"

#include <filesystem>

namespace {

// One restore: what every step needs.
struct Restore {
    const RestoreRequest& request;
    OperationObserver& observer;
    const Cancellation& cancel;
    Transport& transport;
};

SafetyCopy::Indexes indexesOf(const RestoreRequest& request) {
    return request.noIndex ? SafetyCopy::Indexes::Skipped : SafetyCopy::Indexes::Built;
}

Transport::StageHooks stageHooks(const Restore& restore) {
    return {.whileWaiting = [&] { restore.cancel.whileWaiting(); },
            .logLine = [&](const std::string& line) { restore.observer.logLine(line); }};
}

// What prepare() handed to the server's side: a backup, with the page size
// its start gives, or the chain of page-level backups a ".nbz" closes.
struct Staged {
    std::optional<std::uint32_t> pageSize{};
    std::optional<StagedChain> chain{};
};

// A page-level backup brings the chain it closes, every file of which is
// found before anything is touched. Its pages keep their size.
StagedChain stageChain(const Restore& restore, const FilteredStorage& storage) {
    PageTransport& pages = restore.transport.pagesOrRefuse();
    return pages.stage(PageChain::open(storage, restore.request.source, pages.serverVersion()),
                       stageHooks(restore));
}

// The source handed to the server's side. Until the server starts, a stop
// leaves everything as it was.
Staged prepare(const Restore& restore, std::unique_ptr<RestorePhases>& phases) {
    const RestoreRequest& request = restore.request;
    const FilteredStorage storage(StorageChoice::forName(request.source, request.store),
                                  request.keys);
    Staged staged;
    if (BackupFileName::isPageBackup(request.source)) {
        phases = std::make_unique<RestorePhases>(request, restore.observer, std::nullopt);
        restore.transport.announceTo(restore.observer);
        staged.chain = stageChain(restore, storage);
    } else {
        std::unique_ptr<BackupSource> source =
            restore.transport.openSource(storage, request.source);
        phases = std::make_unique<RestorePhases>(request, restore.observer, source->contents());
        restore.transport.announceTo(restore.observer);
        staged.pageSize = restore.transport.stage(std::move(source), stageHooks(restore));
    }
    phases->prepared();
    restore.cancel.check();
    return staged;
}

// The copy of the database the restore replaces, or why there is none. A
// database that cannot be backed up is let go only when the user says so.
Protection protect(const Restore& restore, RestorePhases& phases) {
    const RestoreRequest& request = restore.request;
    const LastRestore::Now now = LastRestore::look(request.login, request.database);
    try {
        const std::optional<std::string> copy =
            SafetyCopy::take(restore.transport, {now.place, now.content()},
                             {.observer = restore.observer,
                              .cancel = restore.cancel,
                              .written = [&](std::uint64_t bytes) { phases.copyWritten(bytes); }});
        if (!copy)
            return {Protection::State::NoDatabase, {}};
        restore.observer.logLine("Copie de sécurité de " + request.database + " : " + *copy);
        LastRestore::followCopy(now, request.login);
        SafetyCopyPruning::run({now.place, *copy, request.source,
                                SafetyCopy::contentOf(request.source, indexesOf(request))},
                               restore.observer);
        return {Protection::State::Copied, *copy};
    } catch (const SafetyCopyImpossible& e) {
        const std::string why = Sentence::withoutFullStop(e.what());
        if (!restore.observer.confirm("La base existante ne peut pas être sauvegardée : " + why +
                                      ". La remplacer quand même ?"))
            restore.cancel.stop(why);
        return {Protection::State::LetGo, {}};
    }
}

// A backup of a newer server than the one restoring it (Firebird 4.0's on a
// 3.0 server) is refused by gbak in its own words: say what it means.
std::optional<std::string> formatRefused(const std::exception& failure) {
    const auto* server = dynamic_cast<const EIBInterBaseError*>(&failure);
    const auto refusal = server ? BackupFormatRefusal::of(*server) : std::nullopt;
    if (!refusal)
        return std::nullopt;
    std::string formats;
    if (refusal->found > 0)
        formats = " (format " + std::to_string(refusal->found) + " ; ce serveur lit jusqu'au " +
                  std::to_string(refusal->newest) + ")";
    return "Cette sauvegarde a été faite par une version de Firebird plus récente que celle du "
           "serveur" +
           formats +
           ", qui ne peut pas la lire : une sauvegarde d'un serveur Firebird 4.0 ne se restaure "
           "pas sur un serveur 3.0. Restaurez-la sur un serveur de la même version que celui qui "
           "l'a faite, ou plus récent";
}

// The server's restore of what was staged over the database.
void restoreStaged(const Restore& restore, Staged staged, const Transport::RestoreHooks& hooks) {
    const RestoreRequest& request = restore.request;
    if (staged.chain)
        restore.transport.pagesOrRefuse().restore(std::move(*staged.chain), request.database,
                                                  hooks);
    else
        restore.transport.restore(
            {.database = request.database, .noIndex = request.noIndex, .pageSize = staged.pageSize},
            hooks);
}

// The server's restore over the database. A stop asked once the server works
// is only noted: a restore cut half way would leave no usable database. A
// source that has nothing more to give while a stop is asked (a pipe whose
// writer is gone quiet) ends the server's input there: the restore then
// fails, and what was there before is put back. What follows a noted stop
// is the put-back, not the stop alone: a restore to a new path is let
// finish, as there is nothing to put back.
void replace(const Restore& restore, const Protection& protection, Staged staged,
             RestorePhases& phases) {
    DeferredStop stop(restore.cancel);
    PutBack putBack(restore.transport, restore.request, restore.observer);
    try {
        restoreStaged(restore, std::move(staged),
                      {.beforeFetch =
                           [&](int fetchNumber) {
                               restore.observer.fetched(fetchNumber);
                               stop.note();
                           },
                       .whileConnecting = [&] { restore.cancel.whileWaiting(); },
                       .onLine = [&](const std::string& line) { phases.restoreLine(line); },
                       .whileSourceWaits =
                           [&] {
                               stop.note();
                               stop.stopIfNoted();
                           }});
    } catch (const OperationCancelled&) {
        throw;
    } catch (const std::exception& e) {
        if (stop.noted())
            throw OperationCancelled(putBack.afterStop(restore.cancel, protection));
        const std::optional<std::string> refused = formatRefused(e);
        if (const auto text = putBack.afterFailure(refused.value_or(e.what()), protection))
            throw Exception(*text);
        if (refused)
            throw Exception(*refused);
        throw;
    }
    if (stop.noted() && protection.state == Protection::State::Copied)
        throw OperationCancelled(putBack.afterFinishedStop(restore.cancel, protection.copy));
}

void restoreSteps(const Restore& restore, OperationRecord& record) {
    std::unique_ptr<RestorePhases> phases;
    Staged staged = prepare(restore, phases);
    const Protection protection = protect(restore, *phases);
    if (protection.state == Protection::State::Copied)
        phases->copyDone();
    else
        phases->copySkipped();
    record.update([&](OperationRecord::Contents& contents) {
        contents.replacing = true;
        contents.safetyCopy = protection.copy;
    });
    replace(restore, protection, std::move(staged), *phases);
    phases->finish();
    const RestoreRequest& request = restore.request;
    LastRestore::wrote(request.login, request.database,
                       SafetyCopy::contentOf(request.source, indexesOf(request)));
    restore.observer.logLine("Fichier restauré vers " + request.database);
}

} // namespace

void RestoreOperation::run(const RestoreRequest& request, OperationObserver& observer) {
    // The server's restore of pages copies them, indexes included.
    if (request.noIndex && BackupFileName::isPageBackup(request.source))
        throw RequestRefused("Une sauvegarde page par page (.nbz) se restaure telle quelle, avec "
                             "ses index : la restauration sans index ne s'applique qu'aux .gbz "
                             "et .gbk");
    StorageChoice::refuseBadName(request.source);
    const std::string workPath = WorkFile::path();
    const WorkFileLock lock(workPath);
    KilledRun::tidyUp(request.login, observer);
    const std::string folder = std::filesystem::path(workPath).parent_path().string();
    OperationRecord record({.operation = "restore",
                            .server = request.login.server,
                            .database = request.database,
                            .files = {workPath, GetWorkFilePath("_safety.gbk", "", true)},
                            .scratchFolders = {folder, SafetyCopy::folder()}});
    const Cancellation cancel(observer, "restauration annulée");
    const std::unique_ptr<Transport> transport =
        TransportChoice::choose(request.login, workPath, cancel);
    // Left for inspection after a failure; gone otherwise.
    FileRemoval workFile(workPath);
    try {
        restoreSteps({request, observer, cancel, *transport}, record);
    } catch (const OperationCancelled&) {
        throw;
    } catch (...) {
        workFile.keep();
        throw;
    }
}

void RestoreOperation::undo(const RestoreRequest& request, OperationObserver& observer,
                            const UndoOptions& options) {
    RestoreRequest undo = request;
    undo.source = UndoChoice::copyFor(request, observer, options);
    undo.noIndex = false;
    run(undo, observer);
}
