#include "BackupOperation.h"

#include "BackupFileName.h"
#include "BackupFiles.h"
#include "BackupPipe.h"
#include "BackupService.h"
#include "BackupVerification.h"
#include "Exception.h"
#include "FonctionsUtiles.h"
#include "OperationCancelled.h"
#include "RecordCounts.h"
#include "VerificationFailed.h"
#include "WorkFile.h"
#include "WorkFileLock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Deletes the working file however the backup ends.
struct WorkFileRemoval {
    std::string path;
    ~WorkFileRemoval() { WorkFile::removeQuietly(path); }
};

// The server's backup into the working file, which is the pipe when there
// is one. The server's backup cannot be stopped from here: once cancelled,
// the pipe refuses what the server writes, which ends its backup with an
// error, and the output is read to that end so that no server work outlives
// the operation (it would write the working path later on).
void runServerBackup(const BackupRequest& request, const std::string& workPath, BackupPipe* pipe,
                     RecordCounts& counts, OperationObserver& observer) {
    bool cancelled = false;
    try {
        BackupService::Run(
            request.login, request.database, workPath,
            [&](int fetchNumber) {
                observer.fetched(fetchNumber);
                if (!cancelled && observer.cancelRequested()) {
                    cancelled = true;
                    if (pipe)
                        pipe->Cancel();
                }
            },
            [&] {
                if (!cancelled)
                    observer.logLine("Fichier sauvegardé vers " + workPath);
            },
            [&] {
                // Nothing has started on the server: giving up changes nothing.
                observer.waiting();
                if (observer.cancelRequested())
                    throw OperationCancelled("sauvegarde annulée");
            },
            [&](const std::string& line) { counts.read(line); });
    } catch (const Exception&) {
        if (!cancelled)
            throw;
    }
    if (cancelled)
        throw OperationCancelled("sauvegarde annulée");
}

// Puts the backup at `destination`, compressed or copied.
void writeBackup(BackupPipe* pipe, bool compressed, const std::string& workPath,
                 const std::string& destination) {
    if (pipe)
        pipe->Finish();
    else if (compressed)
        ZipBackupFile(workPath, destination);
    else
        CopyFileChecked(workPath, destination, true);
}

void moveOver(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0)
        throw Exception("Impossible de renommer le fichier " + from + " en " + to + ": " +
                        std::strerror(errno));
}

// Proves the backup written at `written` before it replaces the target;
// a backup that fails keeps that name, which says so.
void verifyThenReplace(const BackupRequest& request, bool compressed, const std::string& written,
                       const std::string& workPath, bool workFileHoldsIt,
                       const RecordCounts& counts, OperationObserver& observer) {
    if (request.beforeVerification)
        request.beforeVerification(written);
    std::string verified;
    try {
        if (!workFileHoldsIt && compressed)
            UnzipBackupFile(written, workPath);
        else if (!workFileHoldsIt)
            CopyWorkingFile(written, workPath);
        verified = BackupVerification::Run(request.login, workPath, counts, observer);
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
    // Where the folder takes a named pipe, the backup is copied or compressed
    // while the server writes it; otherwise from the finished working file.
    auto pipe = BackupPipe::Open(workPath, destination,
                                 compressed ? BackupPipe::Output::Zip : BackupPipe::Output::Copy);
    RecordCounts counts(RecordCounts::Output::Backup);
    runServerBackup(request, workPath, pipe.get(), counts, observer);
    writeBackup(pipe.get(), compressed, workPath, destination);
    const bool workFileHoldsIt = !pipe;
    pipe.reset();
    if (request.verify)
        verifyThenReplace(request, compressed, destination, workPath, workFileHoldsIt, counts,
                          observer);
    observer.logLine(compressed ? "Fichier gbk zippé en " + request.target
                                : "Fichier gbk copié vers " + request.target);
}
