#include "workflow/BackupOperation.h"

#include "exceptions/Exception.h"
#include "files/FileRemoval.h"
#include "firebird/DatabaseBackupState.h"
#include "firebird/EIBInterBaseError.h"
#include "workflow/Cancellation.h"
#include "workflow/EncryptionMismatch.h"
#include "workflow/OperationCancelled.h"
#include "workflow/progress/BackupPhases.h"
#include "workflow/storage/BackupFileName.h"
#include "workflow/storage/PageChain.h"
#include "workflow/storage/StorageChoice.h"
#include "workflow/transport/PageTransport.h"
#include "workflow/transport/TransportChoice.h"
#include "workflow/transport/WorkFolderPages.h"
#include "workflow/verification/BackupVerification.h"
#include "workflow/verification/VerificationFailed.h"
#include "workflow/workfolder/KilledRun.h"
#include "workflow/workfolder/OperationRecord.h"
#include "workflow/workfolder/WorkFile.h"
#include "workflow/workfolder/WorkFileLock.h"

#include <ibase.h>

#include <chrono>
#include <filesystem>
#include <system_error>

namespace {

// One backup: what every step needs.
struct Backup {
    const BackupRequest& request;
    OperationObserver& observer;
    const Cancellation& cancel;
    const FilteredStorage& storage;
    OperationRecord& record;
    BackupPhases& phases;
    // Where the backup is written: the target, or, until it is verified, a
    // name that says it is not.
    std::string written;
};

// The working file is deleted at the end: a backup written there would be
// reported done, then lost. Any other file of the working folder is the
// program's own, which a backup would replace (a safety copy, the sizes it
// remembers).
void refuseWorkingFolder(const std::string& target, const std::string& workPath) {
    if (WorkFile::isSameFile(target, workPath))
        throw RequestRefused("Le fichier à créer " + target +
                             " est le fichier de travail du programme : choisissez un autre "
                             "fichier");
    const std::string folder = std::filesystem::path(workPath).parent_path().string();
    if (WorkFile::isInside(target, folder))
        throw RequestRefused("Le fichier à créer " + target +
                             " est dans le dossier de travail du programme " + folder +
                             " : choisissez un autre fichier");
}

// The server's backup into `backup.written`. A server that opened the probe
// yet not the working file (another file system under the same path, or
// rights that differ) sends it over the connection instead.
Transport::BackupResult backUp(std::unique_ptr<Transport>& transport, const Backup& backup) {
    const std::string workPath = WorkFile::path();
    const Transport::BackupJob job{.database = backup.request.database,
                                   .storage = backup.storage,
                                   .target = backup.written,
                                   .packing =
                                       BackupFileName::isCompressedTarget(backup.request.target)
                                           ? FilteredStorage::Packing::Compressed
                                           : FilteredStorage::Packing::Plain,
                                   .workFile = workPath};
    const Transport::BackupHooks hooks{
        .observer = backup.observer,
        .cancel = backup.cancel,
        .whileOpen = [&] { backup.observer.logLine("Fichier sauvegardé vers " + workPath); },
        .written = [&](std::uint64_t bytes) { backup.phases.written(bytes); }};
    transport->announceTo(backup.observer);
    try {
        return transport->backUp(job, hooks);
    } catch (const EIBInterBaseError& e) {
        if (e.code() != isc_gbak_open_bkup_error)
            throw;
    }
    transport = TransportChoice::overConnection(backup.request.login, workPath);
    transport->announceTo(backup.observer);
    return transport->backUp(job, hooks);
}

void removeQuietly(const FilteredStorage& storage, const std::string& name) noexcept {
    try {
        storage.bytes().remove(name);
    } catch (...) {
        // Nothing there, or a store out of reach: the name says what it is.
    }
}

// Proves the backup before it replaces the target; a backup that fails keeps
// its name, which says so. Until the verification ends, the record lists the
// backup and the scratch database: a run killed meanwhile leaves a backup
// that was never proven, under that name.
void verifyThenReplace(Transport& transport, const Backup& backup,
                       const Transport::BackupResult& result) {
    const BackupRequest& request = backup.request;
    backup.record.update([&](OperationRecord::Contents& contents) {
        contents.files.push_back(backup.written);
        contents.databases.push_back(transport.scratchDatabase(request.database));
    });
    if (request.beforeVerification)
        request.beforeVerification(backup.written);
    std::string verified;
    try {
        verified = BackupVerification::run(
            transport, {request.database, backup.storage, backup.written, result.counts},
            {.observer = backup.observer,
             .cancel = backup.cancel,
             .onLine = [&](const std::string& line) { backup.phases.verificationLine(line); }});
    } catch (const OperationCancelled&) {
        removeQuietly(backup.storage, backup.written);
        throw;
    } catch (const std::exception& e) {
        throw VerificationFailed(
            "La vérification de la sauvegarde a échoué : " + std::string(e.what()) + ". " +
            request.target + " est inchangé ; la nouvelle sauvegarde est gardée sous " +
            backup.written);
    }
    try {
        backup.storage.bytes().rename(backup.written, request.target);
    } catch (const std::system_error& e) {
        throw Exception("Impossible de renommer le fichier " + backup.written + " en " +
                        request.target + ": " + e.code().message());
    }
    backup.observer.logLine(verified);
    if (!request.keys.recipients.empty() && request.keys.identities.empty())
        backup.observer.logLine(
            "Sauvegarde chiffrée relue avec la clé du fichier, gardée en mémoire le temps de la "
            "sauvegarde : le fichier enregistré se déchiffre et se restaure ; l'ouverture par la "
            "clé privée des destinataires, absente de cette machine, n'a pas été essayée");
}

// The name says whether the backup is encrypted, as the keys do: an ".age"
// never holds a plain backup, nor a ".gbz" an encrypted one.
void refuseEncryptionMismatch(const BackupRequest& request) {
    const bool encrypted = !request.keys.recipients.empty();
    if (BackupFileName::isPageBackup(request.target)) {
        if (encrypted)
            throw EncryptionMismatch(EncryptionMismatch::Case::EncryptedPages,
                                     "Une sauvegarde page par page (.nbz) ne se chiffre pas : "
                                     "faites une sauvegarde logique .gbz.age");
        return;
    }
    if (BackupFileName::isEncryptedTarget(request.target) && !encrypted)
        throw EncryptionMismatch(EncryptionMismatch::Case::NoRecipients,
                                 "Une sauvegarde .age est chiffrée : donnez la clé publique de "
                                 "son destinataire");
    if (!BackupFileName::isEncryptedTarget(request.target) && encrypted)
        throw EncryptionMismatch(EncryptionMismatch::Case::PlainName,
                                 "Une sauvegarde chiffrée se nomme .gbz.age ou .gbk.age : " +
                                     request.target);
}

void backUpSteps(std::unique_ptr<Transport>& transport, const Backup& backup) {
    const Transport::BackupResult result = backUp(transport, backup);
    backup.phases.backupDone(result.contents);
    if (backup.request.verify)
        verifyThenReplace(*transport, backup, result);
    backup.phases.finish();
    const std::string& target = backup.request.target;
    backup.observer.logLine(BackupFileName::isCompressedTarget(target)
                                ? "Fichier gbk zippé en " + target
                                : "Fichier gbk copié vers " + target);
}

// The level asked for, or the one the incremental rule gives, checked
// against the database's last page-level backup: a level the server cannot
// build is refused here, before the server locks the database.
std::uint32_t levelOf(const Backup& backup) {
    const BackupRequest& request = backup.request;
    const DatabaseBackupState state = DatabaseBackupState::read(request.login, request.database);
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    return PageChain::levelFor(backup.storage.bytes(), request.target,
                               {.lastGuid = state.lastGuid,
                                .level = request.level,
                                .fullEveryDays = request.fullEveryDays,
                                .maxLevel = request.maxLevel,
                                .now = now});
}

// The server's page-level backup into the ".nbz", compressed from the file
// it wrote in the working folder; returns its level.
std::uint32_t pageBackUpSteps(Transport& transport, const Backup& backup) {
    const BackupRequest& request = backup.request;
    const std::uint32_t level = levelOf(backup);
    backup.record.update([&](OperationRecord::Contents& contents) {
        contents.files.push_back(WorkFolderPages::levelFile(WorkFile::path(), level));
    });
    transport.announceTo(backup.observer);
    backup.observer.logLine("Sauvegarde page par page de niveau " + std::to_string(level));
    const PageBackupFacts facts = transport.pagesOrRefuse().backUp(
        {.database = request.database,
         .storage = backup.storage,
         .target = backup.written,
         .level = level,
         .server = request.login.server},
        {.observer = backup.observer, .cancel = backup.cancel, .written = [&](std::uint64_t bytes) {
             backup.phases.written(bytes);
         }});
    if (request.verify)
        verifyThenReplace(transport, backup, {});
    backup.phases.finish();
    backup.observer.logLine("Sauvegarde de niveau " + std::to_string(facts.level) + " (" +
                            facts.guid + ") zippée en " + request.target);
    return facts.level;
}

// The kind of backup a name asks for, as BackupOutcome names it.
std::string kindOf(const std::string& target) {
    if (BackupFileName::isPageBackup(target))
        return "nbz";
    const std::string packing = BackupFileName::isCompressedTarget(target) ? "gbz" : "gbk";
    return BackupFileName::isEncryptedTarget(target) ? packing + ".age" : packing;
}

} // namespace

BackupOutcome BackupOperation::run(const BackupRequest& request, OperationObserver& observer) {
    // A name that is neither .gbz, .gbk nor .nbz, or no object's address, is
    // refused before anything starts.
    if (!BackupFileName::isPageBackup(request.target))
        BackupFileName::isCompressedTarget(request.target);
    StorageChoice::refuseBadName(request.target);
    refuseEncryptionMismatch(request);
    const std::string workPath = WorkFile::path();
    const std::optional<std::string> targetFolder = StorageChoice::folderOf(request.target);
    if (targetFolder)
        refuseWorkingFolder(request.target, workPath);
    const WorkFileLock lock(workPath);
    KilledRun::tidyUp(request.login, observer);
    // A store keeps no scratch file of the program: an upload never
    // completed leaves nothing under a name.
    std::vector<std::string> scratchFolders{std::filesystem::path(workPath).parent_path().string()};
    if (targetFolder)
        scratchFolders.push_back(*targetFolder);
    OperationRecord record({.operation = "backup",
                            .server = request.login.server,
                            .database = request.database,
                            .files = {workPath},
                            .scratchFolders = scratchFolders});
    // A working file left by a failed restore is the user's, and the server
    // account may not overwrite it: clear the way for the server.
    const FileRemoval workFile(workPath);
    workFile.removeNow();
    BackupPhases phases(request, observer);
    const Cancellation cancel(observer, "sauvegarde annulée");
    const FilteredStorage storage(
        StorageChoice::forName(request.target, request.store, [&cancel] { cancel.whileWaiting(); }),
        request.keys);
    std::unique_ptr<Transport> transport = TransportChoice::choose(request.login, workPath, cancel);
    const Backup backup{request,
                        observer,
                        cancel,
                        storage,
                        record,
                        phases,
                        request.verify ? request.target + ".echec-verification" : request.target};
    std::uint32_t level = 0;
    if (BackupFileName::isPageBackup(request.target))
        level = pageBackUpSteps(*transport, backup);
    else
        backUpSteps(transport, backup);
    return {.kind = kindOf(request.target),
            .level = level,
            .file = request.target,
            .bytes = StorageChoice::sizeOf(request.target, request.store),
            .verified = request.verify};
}
