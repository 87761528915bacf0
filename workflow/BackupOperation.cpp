#include "BackupOperation.h"

#include "BackupFileName.h"
#include "BackupFiles.h"
#include "BackupPipe.h"
#include "BackupService.h"
#include "Exception.h"
#include "FonctionsUtiles.h"
#include "OperationCancelled.h"
#include "WorkFile.h"
#include "WorkFileLock.h"

namespace {

// Deletes the working file however the backup ends.
struct WorkFileRemoval {
    std::string path;
    ~WorkFileRemoval() { WorkFile::removeQuietly(path); }
};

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
    // Where the folder takes a named pipe, the backup is copied or compressed
    // while the server writes it; otherwise from the finished working file.
    const auto pipe = BackupPipe::Open(
        workPath, request.target, compressed ? BackupPipe::Output::Zip : BackupPipe::Output::Copy);
    // The server's backup cannot be stopped from here: once cancelled, the
    // pipe refuses what the server writes, which ends its backup with an
    // error, and the output is read to that end so that no server work
    // outlives the operation (it would write the working path later on).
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
            });
    } catch (const Exception&) {
        if (!cancelled)
            throw;
    }
    if (cancelled)
        throw OperationCancelled("sauvegarde annulée");

    if (pipe)
        pipe->Finish();
    else if (compressed)
        ZipBackupFile(workPath, request.target);
    else
        CopyFileChecked(workPath, request.target, true);
    observer.logLine(compressed ? "Fichier gbk zippé en " + request.target
                                : "Fichier gbk copié vers " + request.target);
}
