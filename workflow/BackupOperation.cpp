#include "BackupOperation.h"

#include "BackupFileName.h"
#include "BackupFiles.h"
#include "BackupPhases.h"
#include "BackupVerification.h"
#include "Exception.h"
#include "FonctionsUtiles.h"
#include "OperationCancelled.h"
#include "RecordCounts.h"
#include "ServerBackup.h"
#include "VerificationFailed.h"
#include "WorkFile.h"
#include "WorkFileLock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Deletes the working file however the backup ends.
struct WorkFileRemoval {
    std::string path;
    ~WorkFileRemoval() { WorkFile::removeQuietly(path); }
};

void moveOver(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0)
        throw Exception("Impossible de renommer le fichier " + from + " en " + to + ": " +
                        std::strerror(errno));
}

// Proves the backup written at `written` before it replaces the target;
// a backup that fails keeps that name, which says so.
void verifyThenReplace(const BackupRequest& request, bool compressed, const std::string& written,
                       const std::string& workPath, bool workFileHoldsIt,
                       const RecordCounts& counts, OperationObserver& observer,
                       BackupPhases& phases) {
    if (request.beforeVerification)
        request.beforeVerification(written);
    std::string verified;
    try {
        if (!workFileHoldsIt && compressed)
            UnzipBackupFile(written, workPath);
        else if (!workFileHoldsIt)
            CopyWorkingFile(written, workPath);
        verified = BackupVerification::Run(
            request.login, workPath, counts, observer,
            [&](const std::string& line) { phases.verificationLine(line); });
    } catch (const OperationCancelled&) {
        WorkFile::removeQuietly(written);
        throw;
    } catch (const std::exception& e) {
        throw VerificationFailed(
            "La vérification de la sauvegarde a échoué : " + std::string(e.what()) + ". " +
            request.target + " est inchangé ; la nouvelle sauvegarde est gardée sous " + written);
    }
    moveOver(written, request.target);
    observer.logLine(verified);
}

} // namespace

void BackupOperation::Run(const BackupRequest& request, OperationObserver& observer) {
    const bool compressed = BackupFileName::isCompressedTarget(request.target);
    const std::string workPath = WorkFile::path();
    // The working file is deleted at the end: a backup written there would
    // be reported done, then lost.
    if (WorkFile::isSameFile(request.target, workPath))
        throw Exception("Le fichier à créer " + request.target +
                        " est le fichier de travail du programme : choisissez un autre fichier");
    const WorkFileLock lock(workPath);
    const WorkFileRemoval removal{workPath};
    // A working file left by a failed restore is the user's, and the server
    // account may not overwrite it: clear the way for the server.
    WorkFile::removeQuietly(workPath);
    // Until it is verified, a backup is kept under a name that says it is not.
    const std::string destination =
        request.verify ? request.target + ".echec-verification" : request.target;
    RecordCounts counts(RecordCounts::Output::Backup);
    BackupPhases phases(request, observer);
    const ServerBackup::Outcome outcome = ServerBackup::Run(
        request.login, request.database, workPath, destination, compressed, counts, observer,
        [&] { observer.logLine("Fichier sauvegardé vers " + workPath); },
        [&](std::uint64_t bytes) { phases.written(bytes); });
    phases.backupDone(outcome.contents);
    if (request.verify)
        verifyThenReplace(request, compressed, destination, workPath, outcome.workFileHoldsIt,
                          counts, observer, phases);
    phases.finish();
    observer.logLine(compressed ? "Fichier gbk zippé en " + request.target
                                : "Fichier gbk copié vers " + request.target);
}
