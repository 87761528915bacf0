#include "workflow/BackupOperation.h"

#include "backupzip/pipe/BackupFiles.h"
#include "exceptions/Exception.h"
#include "firebird/EIBInterBaseError.h"
#include "utils/FonctionsUtiles.h"
#include "workflow/OperationCancelled.h"
#include "workflow/progress/BackupPhases.h"
#include "workflow/storage/BackupFileName.h"
#include "workflow/transport/FileTransport.h"
#include "workflow/transport/ServerBackup.h"
#include "workflow/verification/BackupVerification.h"
#include "workflow/verification/RecordCounts.h"
#include "workflow/verification/VerificationFailed.h"
#include "workflow/workfolder/KilledRun.h"
#include "workflow/workfolder/OperationRecord.h"
#include "workflow/workfolder/WorkFile.h"
#include "workflow/workfolder/WorkFileLock.h"

#include <ibase.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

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

// Until the verification ends, the record lists the backup `written` and the
// scratch database `scratch`: a run killed meanwhile leaves a backup that was
// never proven, under a name saying that it failed.
void noteVerification(OperationRecord& record, const std::string& written,
                      const std::string& scratch) {
    record.update([&](OperationRecord::Contents& contents) {
        contents.files.push_back(written);
        contents.databases.push_back(scratch);
    });
}

// Proves the backup written at `written` by `prove`, which returns the log
// line, before it replaces the target; a backup that fails keeps that name,
// which says so.
void verifyThenReplace(const BackupRequest& request, const std::string& written,
                       OperationObserver& observer, const std::function<std::string()>& prove) {
    if (request.beforeVerification)
        request.beforeVerification(written);
    std::string verified;
    try {
        verified = prove();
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

// The backup through the working folder, which the server writes.
void backUpThroughFolder(const BackupRequest& request, bool compressed,
                         const std::string& destination, const std::string& workPath,
                         OperationRecord& record, OperationObserver& observer,
                         BackupPhases& phases) {
    RecordCounts counts(RecordCounts::Output::Backup);
    const ServerBackup::Outcome outcome = ServerBackup::Run(
        request.login, request.database, workPath, destination, compressed, counts, observer,
        [&] { observer.logLine("Fichier sauvegardé vers " + workPath); },
        [&](std::uint64_t bytes) { phases.written(bytes); });
    phases.backupDone(outcome.contents);
    if (!request.verify)
        return;
    noteVerification(record, destination, BackupVerification::ScratchDatabase());
    verifyThenReplace(request, destination, observer, [&] {
        if (!outcome.workFileHoldsIt && compressed)
            UnzipBackupFile(destination, workPath);
        else if (!outcome.workFileHoldsIt)
            CopyWorkingFile(destination, workPath);
        return BackupVerification::Run(
            request.login, workPath, counts, observer,
            [&](const std::string& line) { phases.verificationLine(line); });
    });
}

// The backup sent over the service connection, for a server that cannot see
// the working folder; a verification sends it back the same way.
void backUpStreamed(const BackupRequest& request, bool compressed, const std::string& destination,
                    OperationRecord& record, OperationObserver& observer, BackupPhases& phases) {
    const ServerBackup::Outcome outcome =
        ServerBackup::RunStreamed(request.login, request.database, destination, compressed,
                                  observer, [&](std::uint64_t bytes) { phases.written(bytes); });
    phases.backupDone(outcome.contents);
    if (!request.verify)
        return;
    noteVerification(record, destination, BackupVerification::ScratchBeside(request.database));
    verifyThenReplace(request, destination, observer, [&] {
        return BackupVerification::RunStreamed(
            request.login, request.database, destination, observer,
            [&](const std::string& line) { phases.verificationLine(line); });
    });
}

} // namespace

void BackupOperation::Run(const BackupRequest& request, OperationObserver& observer) {
    const bool compressed = BackupFileName::isCompressedTarget(request.target);
    const std::string workPath = WorkFile::path();
    // The working file is deleted at the end: a backup written there would
    // be reported done, then lost. Any other file of the working folder is
    // the program's own, which a backup would replace (a safety copy, the
    // sizes it remembers).
    if (WorkFile::isSameFile(request.target, workPath))
        throw Exception("Le fichier à créer " + request.target +
                        " est le fichier de travail du programme : choisissez un autre fichier");
    const std::string folder = std::filesystem::path(workPath).parent_path().string();
    if (WorkFile::isInside(request.target, folder))
        throw Exception("Le fichier à créer " + request.target +
                        " est dans le dossier de travail du programme " + folder +
                        " : choisissez un autre fichier");
    const WorkFileLock lock(workPath);
    KilledRun::TidyUp(request.login, [&](const std::string& line) { observer.logLine(line); });
    const std::string targetFolder = std::filesystem::absolute(request.target).parent_path();
    OperationRecord record({.operation = "backup",
                            .server = request.login.server,
                            .database = request.database,
                            .files = {workPath},
                            .scratchFolders = {folder, targetFolder}});
    const WorkFileRemoval removal{workPath};
    // A working file left by a failed restore is the user's, and the server
    // account may not overwrite it: clear the way for the server.
    WorkFile::removeQuietly(workPath);
    // Until it is verified, a backup is kept under a name that says it is not.
    const std::string destination =
        request.verify ? request.target + ".echec-verification" : request.target;
    BackupPhases phases(request, observer);
    bool streamed = FileTransport::Choose(request.login, folder, observer, "sauvegarde annulée") ==
                    FileTransport::Way::Streamed;
    if (!streamed) {
        try {
            backUpThroughFolder(request, compressed, destination, workPath, record, observer,
                                phases);
        } catch (const EIBInterBaseError& e) {
            // The server opened the probe yet not the working file: another
            // file system under the same path, or rights that differ.
            if (e.code() != isc_gbak_open_bkup_error)
                throw;
            streamed = true;
        }
    }
    if (streamed) {
        observer.logLine(FileTransport::StreamedLine(request.login, folder));
        backUpStreamed(request, compressed, destination, record, observer, phases);
    }
    phases.finish();
    observer.logLine(compressed ? "Fichier gbk zippé en " + request.target
                                : "Fichier gbk copié vers " + request.target);
}
