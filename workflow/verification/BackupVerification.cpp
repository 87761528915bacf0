#include "workflow/verification/BackupVerification.h"

#include "exceptions/Exception.h"
#include "workflow/DeferredStop.h"
#include "workflow/storage/NbzFormat.h"
#include "workflow/storage/PageChain.h"
#include "workflow/transport/PageTransport.h"

namespace {

// The scratch database, dropped however the verification ends.
struct ScratchDrop {
    const Transport& transport;
    std::string path;
    ~ScratchDrop() { transport.dropScratch(path); }
};

// The counts of the verifying restore, which `restore` runs with the hooks
// it is given. A stop is only noted: the server's restore goes on all the
// same, and its output is read to the end so that the scratch database is
// not made again after it was removed.
RecordCounts restoreCounting(const std::function<void(const Transport::RestoreHooks&)>& restore,
                             const BackupVerification::Hooks& hooks) {
    RecordCounts restored(RecordCounts::Output::Restore);
    DeferredStop stop(hooks.cancel);
    stop.finish([&] {
        restore({.beforeFetch =
                     [&](int fetchNumber) {
                         hooks.observer.fetched(fetchNumber);
                         stop.note();
                     },
                 .onLine =
                     [&](const std::string& line) {
                         restored.read(line);
                         if (hooks.onLine)
                             hooks.onLine(line);
                     }});
    });
    return restored;
}

std::string verifiedLine(const RecordCounts& counts) {
    const auto tables = counts.tables().size();
    const auto records = counts.records();
    return "sauvegarde vérifiée : " + std::to_string(tables) +
           (tables > 1 ? " tables, " : " table, ") + std::to_string(records) +
           (records > 1 ? " enregistrements" : " enregistrement");
}

// A page-level backup carries no counts: its chain is restored, and the
// server's validation reads every page of the result.
std::string verifyPages(Transport& transport, const BackupVerification::Proof& proof,
                        const BackupVerification::Hooks& hooks, const std::string& scratch) {
    PageTransport& pages = transport.pagesOrRefuse();
    std::vector<ChainFile> files =
        PageChain::open(proof.storage, proof.backup, pages.serverVersion());
    const std::size_t levels = files.size();
    StagedChain chain = pages.stage(std::move(files), {});
    restoreCounting(
        [&](const Transport::RestoreHooks& restoreHooks) {
            pages.restore(std::move(chain), scratch, restoreHooks);
        },
        hooks);
    const std::vector<std::string> faults = pages.validationFaults(scratch);
    if (!faults.empty()) {
        std::string text = "la validation du serveur trouve des erreurs dans la base restaurée :";
        for (const std::string& fault : faults)
            text += "\n" + fault;
        throw Exception(text);
    }
    return "sauvegarde vérifiée : " + std::to_string(levels) +
           (levels > 1 ? " fichiers restaurés" : " fichier restauré") +
           ", validation du serveur sans erreur";
}

bool isPageBackup(const BackupVerification::Proof& proof) {
    try {
        return NbzFormat::factsOf(*proof.storage.bytes().openForReading(proof.backup)).has_value();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

std::string BackupVerification::run(Transport& transport, const Proof& proof, const Hooks& hooks) {
    const ScratchDrop scratch{transport, transport.scratchDatabase(proof.database)};
    transport.dropScratch(scratch.path);
    if (isPageBackup(proof))
        return verifyPages(transport, proof, hooks, scratch.path);
    const std::optional<std::uint32_t> pageSize =
        transport.stage(transport.openSource(proof.storage, proof.backup), {});
    const RecordCounts restored = restoreCounting(
        [&](const Transport::RestoreHooks& restoreHooks) {
            transport.restore({.database = scratch.path, .pageSize = pageSize}, restoreHooks);
        },
        hooks);
    if (!proof.counts)
        return verifiedLine(restored);
    const std::string difference = proof.counts->differenceFrom(restored);
    if (!difference.empty())
        throw Exception(difference);
    return verifiedLine(*proof.counts);
}
