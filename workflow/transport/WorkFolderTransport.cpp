#include "workflow/transport/WorkFolderTransport.h"

#include "backupzip/pipe/BackupPipe.h"
#include "exceptions/Exception.h"
#include "files/FileRemoval.h"
#include "firebird/BackupHeader.h"
#include "firebird/BackupService.h"
#include "firebird/DatabasePathCut.h"
#include "firebird/EIBClientError.h"
#include "firebird/ServiceParameterBlock.h"
#include "utils/FonctionsUtiles.h"
#include "workflow/DeferredStop.h"
#include "workflow/progress/BackupContentsRecorder.h"
#include "workflow/storage/FileStream.h"
#include "workflow/storage/GbzFormat.h"
#include "workflow/transport/ConnectionTransport.h"
#include "workflow/transport/ServerFile.h"
#include "workflow/transport/ServerRestore.h"

#include <sys/stat.h>
#include <utility>

namespace {

// What the server has written so far: through the pipe, or into the file it
// writes in the pipe's place.
std::uint64_t bytesWritten(const BackupPipe* pipe, const std::string& workFile) {
    if (pipe)
        return pipe->bytesRead();
    struct stat status {};
    return ::stat(workFile.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

// The server's backup into the pipe (or the file in its place). A stop at a
// fetch makes the pipe refuse the server's writes, which ends its backup;
// its output is read to that end so that no server work outlives the call.
// Only the program's own failures give way to the stop.
void runService(const ServiceLogin& login, const Transport::BackupJob& job, BackupPipe* pipe,
                BackupContentsRecorder& recorder, const Transport::BackupHooks& hooks) {
    DeferredStop stop(hooks.cancel);
    stop.finish<Exception>([&] {
        try {
            BackupService::run(login, {.database = job.database, .serverFile = job.workFile},
                               {.beforeFetch =
                                    [&](int fetchNumber) {
                                        hooks.observer.fetched(fetchNumber);
                                        if (stop.note() && pipe)
                                            pipe->cancel();
                                    },
                                // Nothing has started on the server: giving up changes nothing.
                                .whileConnecting = [&] { hooks.cancel.whileWaiting(); },
                                .onLine =
                                    [&](const std::string& line) {
                                        const std::uint64_t bytes =
                                            bytesWritten(pipe, job.workFile);
                                        recorder.read(line, bytes);
                                        if (hooks.written)
                                            hooks.written(bytes);
                                    },
                                .whileOpen =
                                    [&] {
                                        if (!stop.noted() && hooks.whileOpen)
                                            hooks.whileOpen();
                                    }});
        } catch (const DatabasePathCut& e) {
            throw EIBClientError("La sauvegarde de " + e.database() +
                                 " ne pourrait pas être restaurée : le chemin de la base dépasse "
                                 "255 octets et le serveur l'a tronqué");
        }
    });
}

// The plain backup the server wrote into the working file, copied or
// compressed into the target.
void storeWorkFile(const Transport::BackupJob& job) {
    ServerFile::store(job.workFile, job.target, job.packing,
                      [&] { return job.storage.create(job.target, job.packing); });
}

} // namespace

WorkFolderTransport::WorkFolderTransport(const ServiceLogin& login, std::string workFile)
    : login_(login), workFile_(std::move(workFile)), pages_(login, *this, workFile_) {}

Transport::BackupResult WorkFolderTransport::backUp(const BackupJob& given,
                                                    const BackupHooks& hooks) {
    BackupJob job = given;
    if (job.workFile.empty())
        job.workFile = workFile_;
    // A pipe or a file left there would take the pipe's place.
    FileRemoval::removeQuietly(job.workFile);
    const auto pipe = BackupPipe::open(job.workFile, job.target,
                                       job.packing == FilteredStorage::Packing::Compressed
                                           ? BackupPipe::Output::Zip
                                           : BackupPipe::Output::Copy,
                                       [&] { return job.storage.create(job.target, job.packing); });
    RecordCounts counts(RecordCounts::Output::Backup);
    BackupContentsRecorder recorder(counts);
    runService(login_, job, pipe.get(), recorder, hooks);
    BackupResult result;
    if (pipe) {
        pipe->setTrailer([&](std::uint64_t bytes) {
            result.contents = recorder.contents(bytes);
            return GbzFormat::contentsFrame(result.contents);
        });
        try {
            pipe->finish();
        } catch (...) {
            // A stop while the backup was still being stored, not a failure.
            hooks.cancel.check();
            throw;
        }
    } else {
        result.contents = recorder.contents(bytesWritten(nullptr, job.workFile));
        storeWorkFile(job);
        plainInWorkFile_ = job.workFile == workFile_ ? job.target : std::string();
    }
    result.counts = counts;
    return result;
}

std::string WorkFolderTransport::sourceFailure(const Unreadable& source) const {
    if (source.encrypted)
        return "Impossible de déchiffrer le fichier " + source.name + " vers " + workFile_;
    return source.compressed
               ? "Impossible de dézipper le fichier " + source.name + " en " + workFile_
               : "Impossible de copier le fichier " + source.name + " vers " + workFile_;
}

std::optional<std::uint32_t> WorkFolderTransport::stage(std::unique_ptr<BackupSource> source,
                                                        const StageHooks& hooks) {
    // The server wrote that file itself, to its end.
    if (!plainInWorkFile_.empty() && source->path() == plainInWorkFile_) {
        unproven_.reset();
        return BackupHeader::pageSize(workFile_);
    }
    plainInWorkFile_.clear();
    ServerFile::unpack(*source, workFile_, *this, hooks);
    unproven_ = source->provenWhole() ? std::nullopt : std::optional(source->path());
    return source->pageSize();
}

void WorkFolderTransport::restore(const RestoreJob& job, const RestoreHooks& hooks) {
    if (unproven_) {
        // Over the connection, a backup that ends early ends the restore
        // with an error; read from a file, it makes the server prompt.
        ConnectionTransport overConnection(login_, workFile_);
        overConnection.stage(std::make_unique<BackupSource>(
                                 *unproven_, std::make_unique<FileStream>(workFile_), BackupKeys{}),
                             {});
        overConnection.restore(job, hooks);
        return;
    }
    ServerRestore::run(login_,
                       {.serverFile = workFile_,
                        .database = job.database,
                        .noIndex = job.noIndex,
                        .pageSize = ServiceParameterBlock::restorePageSize(job.pageSize)},
                       hooks);
}

std::string WorkFolderTransport::scratchDatabase(const std::string&) const {
    return GetWorkFilePath("_verification.fdb", "", true);
}

void WorkFolderTransport::dropScratch(const std::string& scratch) const noexcept {
    FileRemoval::removeQuietly(scratch);
}
