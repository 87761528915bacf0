#include "workflow/transport/WorkFolderTransport.h"

#include "backupzip/codec/FailureReason.h"
#include "backupzip/codec/TemporaryFile.h"
#include "backupzip/pipe/BackupPipe.h"
#include "exceptions/Exception.h"
#include "files/FileDescriptor.h"
#include "files/FileRemoval.h"
#include "firebird/BackupHeader.h"
#include "firebird/BackupService.h"
#include "firebird/DatabaseBackupState.h"
#include "firebird/DatabaseDrop.h"
#include "firebird/DatabasePathCut.h"
#include "firebird/DatabaseValidation.h"
#include "firebird/EIBClientError.h"
#include "firebird/EIBInterBaseError.h"
#include "firebird/PageBackupHeader.h"
#include "firebird/PageBackupService.h"
#include "firebird/RestoreService.h"
#include "firebird/ServerVersion.h"
#include "firebird/ServiceParameterBlock.h"
#include "utils/FonctionsUtiles.h"
#include "workflow/OperationCancelled.h"
#include "workflow/progress/BackupContentsRecorder.h"
#include "workflow/storage/FileStream.h"
#include "workflow/storage/GbzFormat.h"
#include "workflow/storage/NbzFormat.h"
#include "workflow/transport/ConnectionTransport.h"
#include "workflow/workfolder/WorkFile.h"

#include <ibase.h>

#include <chrono>
#include <filesystem>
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

std::string copyText(const std::string& from, const std::string& to,
                     BackupStorage::Packing packing) {
    return packing == BackupStorage::Packing::Compressed
               ? "Impossible de zipper le fichier " + from + " en " + to
               : "Impossible de copier le fichier " + from + " vers " + to;
}

// The server's backup into the pipe (or the file in its place). A stop at a
// fetch makes the pipe refuse the server's writes, which ends its backup;
// its output is read to that end so that no server work outlives the call.
void runService(const ServiceLogin& login, const Transport::BackupJob& job, BackupPipe* pipe,
                BackupContentsRecorder& recorder, const Transport::BackupHooks& hooks) {
    bool cancelled = false;
    try {
        BackupService::run(login, {.database = job.database, .serverFile = job.workFile},
                           {.beforeFetch =
                                [&](int fetchNumber) {
                                    hooks.observer.fetched(fetchNumber);
                                    if (!cancelled && hooks.cancel.requested()) {
                                        cancelled = true;
                                        if (pipe)
                                            pipe->cancel();
                                    }
                                },
                            // Nothing has started on the server: giving up changes nothing.
                            .whileConnecting = [&] { hooks.cancel.whileWaiting(); },
                            .onLine =
                                [&](const std::string& line) {
                                    const std::uint64_t bytes = bytesWritten(pipe, job.workFile);
                                    recorder.read(line, bytes);
                                    if (hooks.written)
                                        hooks.written(bytes);
                                },
                            .whileOpen =
                                [&] {
                                    if (!cancelled && hooks.whileOpen)
                                        hooks.whileOpen();
                                }});
    } catch (const DatabasePathCut& e) {
        if (!cancelled)
            throw EIBClientError("La sauvegarde de " + e.database() +
                                 " ne pourrait pas être restaurée : le chemin de la base dépasse "
                                 "255 octets et le serveur l'a tronqué");
    } catch (const Exception&) {
        if (!cancelled)
            throw;
    }
    if (cancelled)
        hooks.cancel.stop();
}

// A file the server wrote on its side, into the sink `makeSink` opens on
// `target`, the trailer after it.
void storeServerFile(const std::string& file, const std::string& target,
                     BackupStorage::Packing packing,
                     const std::function<std::unique_ptr<BackupSink>()>& makeSink,
                     std::vector<char> trailer = {}) {
    try {
        const std::unique_ptr<BackupSink> sink = makeSink();
        const FileDescriptor input = FileDescriptor::openForReading(file);
        std::vector<char> buffer(1 << 20);
        while (const std::size_t count = input.readFull(buffer.data(), buffer.size()))
            sink->write(buffer.data(), count);
        if (!trailer.empty())
            sink->setTrailer(std::move(trailer));
        sink->commit();
    } catch (...) {
        throw Exception(copyText(file, target, packing) + ": " +
                        failureReason(std::current_exception()));
    }
}

// The plain backup the server wrote into the working file, copied or
// compressed into the target.
void storeWorkFile(const Transport::BackupJob& job) {
    storeServerFile(job.workFile, job.target, job.packing,
                    [&] { return job.storage.create(job.target, job.packing); });
}

// A name the server is never handed while a file is there: Firebird 3.0.11
// stops answering after a page-level backup fails on its file.
void clearForServer(const std::string& file) {
    FileRemoval::removeQuietly(file);
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(file, error)))
        throw Exception("Le fichier " + file +
                        " est encore là et ne peut pas être supprimé : le serveur ne doit pas "
                        "écrire une sauvegarde page par page sur un fichier existant");
}

std::int64_t secondsSinceEpoch() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

WorkFolderTransport::WorkFolderTransport(const ServiceLogin& login, std::string workFile)
    : login_(login), workFile_(std::move(workFile)) {}

Transport::BackupResult WorkFolderTransport::backUp(const BackupJob& given,
                                                    const BackupHooks& hooks) {
    BackupJob job = given;
    if (job.workFile.empty())
        job.workFile = workFile_;
    // A pipe or a file left there would take the pipe's place.
    FileRemoval::removeQuietly(job.workFile);
    const auto pipe = BackupPipe::open(job.workFile, job.target,
                                       job.packing == BackupStorage::Packing::Compressed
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

std::string WorkFolderTransport::levelFile(const std::string& workFile, std::uint32_t level) {
    return (std::filesystem::path(workFile).parent_path() /
            ("_level" + std::to_string(level) + ".nbk"))
        .string();
}

std::string WorkFolderTransport::chainFile(const std::string& workFile, std::size_t index) {
    return (std::filesystem::path(workFile).parent_path() /
            ("_chain" + std::to_string(index) + ".nbk"))
        .string();
}

PageBackupFacts WorkFolderTransport::backUpPages(const PageBackupJob& job,
                                                 const BackupHooks& hooks) {
    // The server fails on a database that another page-level backup holds,
    // and Firebird 3.0.11 stops answering then.
    if (DatabaseBackupState::read(login_, job.database).locked)
        throw Exception("La base " + job.database +
                        " est déjà en cours de sauvegarde page par page (nbackup) : réessayez "
                        "une fois celle-ci finie");
    const FileRemoval raw(levelFile(workFile_, job.level));
    clearForServer(raw.path());
    PageBackupService::backUp(
        login_, {.database = job.database, .serverFile = raw.path(), .level = job.level},
        {.beforeFetch = [&](int fetchNumber) { hooks.observer.fetched(fetchNumber); },
         .whileConnecting = [&] { hooks.cancel.whileWaiting(); }});
    if (hooks.whileOpen)
        hooks.whileOpen();
    const std::string serverVersion = ServerVersion::of(login_, job.database);
    const std::optional<PageBackupHeader> header =
        PageBackupHeader::readFile(raw.path(), PageBackupHeader::guidFormOf(serverVersion));
    if (!header || header->level != job.level)
        throw Exception("Le fichier " + raw.path() +
                        " écrit par le serveur n'est pas une sauvegarde page par page de niveau " +
                        std::to_string(job.level));
    const PageBackupFacts facts{.level = header->level,
                                .guid = header->guid,
                                .previousGuid = header->previousGuid,
                                .scn = header->scn,
                                .pageSize = header->pageSize,
                                .serverVersion = serverVersion,
                                .server = job.server,
                                .database = job.database,
                                .time = secondsSinceEpoch()};
    const auto rawSize = static_cast<std::uint64_t>(std::filesystem::file_size(raw.path()));
    storeServerFile(
        raw.path(), job.target, BackupStorage::Packing::Compressed,
        [&] { return job.storage.createPages(job.target, rawSize); }, NbzFormat::factsFrame(facts));
    if (hooks.written) {
        struct stat status {};
        if (::stat(job.target.c_str(), &status) == 0)
            hooks.written(static_cast<std::uint64_t>(status.st_size));
    }
    return facts;
}

std::string WorkFolderTransport::sourceFailure(const Unreadable& source) const {
    if (source.encrypted)
        return "Impossible de déchiffrer le fichier " + source.name + " vers " + workFile_;
    return source.compressed
               ? "Impossible de dézipper le fichier " + source.name + " en " + workFile_
               : "Impossible de copier le fichier " + source.name + " vers " + workFile_;
}

namespace {

// The plain backup of `source` into the working file, which it replaces only
// once complete.
void writeWorkingFile(BackupSource& source, const std::string& workFile,
                      const std::function<void()>& whileWaiting) {
    // The server's account restores from it: its group reads it (0640).
    TemporaryFile output(workFile, TemporaryFile::Durability::Cached,
                         TemporaryFile::Readers::Group);
    AsyncWriter& writer = output.writer();
    std::span<char> buffer = writer.firstBuffer();
    for (;;) {
        const std::size_t count = source.read(buffer.data(), buffer.size(), whileWaiting);
        const bool ended = count < buffer.size();
        buffer = writer.handOver(count);
        if (ended)
            break;
    }
    output.commit();
}

// The file unpacked must be the one its facts describe: the server's
// restore would otherwise fail half way, over a database already dropped.
void refuseUnlike(const std::string& file, const std::string& name,
                  const std::optional<PageBackupFacts>& facts) {
    const std::optional<PageBackupHeader> header =
        facts ? PageBackupHeader::readFile(file, PageBackupHeader::guidFormOf(facts->serverVersion))
              : std::nullopt;
    if (!facts || !header || header->level != facts->level || header->guid != facts->guid ||
        header->previousGuid != facts->previousGuid)
        throw Exception(name + " ne contient pas la sauvegarde de niveau " +
                        (facts ? std::to_string(facts->level) : std::string("?")) +
                        " qu'il annonce : fichier endommagé ou remplacé, rien n'a été restauré");
}

// Pages of one line of servers are no database to another: refused before
// the chain is unpacked, and long before the database is dropped. A file
// whose server could not be asked its version is left to the server.
void refuseOtherLine(const std::string& name, const std::optional<PageBackupFacts>& facts,
                     const std::string& serverVersion) {
    if (facts && !facts->serverVersion.empty() &&
        !ServerVersion::sameLine(facts->serverVersion, serverVersion))
        throw Exception(name + " a été faite par le serveur " + facts->serverVersion +
                        " et ce serveur est " + serverVersion +
                        " : une sauvegarde page par page ne se restaure que sur la même version "
                        "majeure de Firebird, rien n'a été restauré. D'une version à une autre, "
                        "restaurez une sauvegarde logique (.gbz)");
}

} // namespace

std::optional<std::uint32_t> WorkFolderTransport::stage(std::unique_ptr<BackupSource> source,
                                                        const StageHooks& hooks) {
    stagedChain_.clear();
    // The server wrote that file itself, to its end.
    if (!plainInWorkFile_.empty() && source->path() == plainInWorkFile_) {
        unproven_.reset();
        return BackupHeader::pageSize(workFile_);
    }
    plainInWorkFile_.clear();
    unpack(*source, workFile_, hooks);
    unproven_ = source->provenWhole() ? std::nullopt : std::optional(source->path());
    return source->pageSize();
}

void WorkFolderTransport::unpack(BackupSource& source, const std::string& file,
                                 const StageHooks& hooks) const {
    try {
        source.start(hooks.whileWaiting);
        writeWorkingFile(source, file, hooks.whileWaiting);
    } catch (const OperationCancelled&) {
        throw;
    } catch (...) {
        throw Exception(sourceFailure({.name = source.path(),
                                       .compressed = source.compressed(),
                                       .encrypted = source.encrypted()}) +
                        ": " + failureReason(std::current_exception()));
    }
    if (hooks.logLine)
        hooks.logLine("Fichier " + source.path() +
                      (source.compressed() ? " dézippé vers : " : " copié vers : ") + file);
}

void WorkFolderTransport::stageChain(const BackupStorage& storage,
                                     const std::vector<std::string>& names,
                                     const StageHooks& hooks) {
    stagedChain_.clear();
    plainInWorkFile_.clear();
    const std::string serverVersion = ServerVersion::ofServer(login_);
    for (std::size_t index = 0; index < names.size(); ++index) {
        const std::string file = chainFile(workFile_, index);
        std::unique_ptr<BackupSource> source = openSource(storage, names[index]);
        const std::optional<PageBackupFacts> facts = source->pageFacts();
        refuseOtherLine(names[index], facts, serverVersion);
        unpack(*source, file, hooks);
        refuseUnlike(file, names[index], facts);
        // A level 0 alone is restored by the server's fix-up of that state.
        if (index == 0 && names.size() > 1 && !PageBackupHeader::clearBackupState(file))
            throw Exception("Impossible de préparer " + file + " pour la restauration");
        stagedChain_.push_back(file);
    }
}

namespace {

struct UnpackedChain {
    std::vector<std::string> files;
    ~UnpackedChain() {
        for (const std::string& file : files)
            FileRemoval::removeQuietly(file);
    }
};

// A database at `database` goes before the server makes one there from a
// chain; none there is no failure.
void dropIfThere(const ServiceLogin& login, const std::string& database) {
    try {
        dropDatabase(login, database, 10);
    } catch (const EIBInterBaseError& e) {
        if (e.code() != isc_io_error)
            throw;
    }
}

} // namespace

void WorkFolderTransport::restoreChain(const RestoreJob& job, const RestoreHooks& hooks) {
    // The unpacked chain goes once the server has read it, whatever happened.
    const UnpackedChain unpacked{std::exchange(stagedChain_, {})};
    dropIfThere(login_, job.database);
    try {
        PageBackupService::restore(login_,
                                   {.serverFiles = unpacked.files, .database = job.database},
                                   {.beforeFetch = hooks.beforeFetch,
                                    .whileConnecting = hooks.whileConnecting,
                                    .onLine = hooks.onLine});
    } catch (...) {
        // What the server made of the chain before it failed is no database.
        try {
            dropIfThere(login_, job.database);
        } catch (const std::exception&) {
        }
        throw;
    }
}

std::vector<std::string> WorkFolderTransport::validationFaults(const std::string& database) {
    return DatabaseValidation::faults(login_, database);
}

void WorkFolderTransport::restore(const RestoreJob& job, const RestoreHooks& hooks) {
    if (!stagedChain_.empty()) {
        restoreChain(job, hooks);
        return;
    }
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
    RestoreService::run(login_,
                        {.serverFile = workFile_,
                         .database = job.database,
                         .noIndex = job.noIndex,
                         .pageSize = ServiceParameterBlock::restorePageSize(job.pageSize)},
                        {.beforeFetch = hooks.beforeFetch,
                         .onLine = hooks.onLine,
                         .whileConnecting = hooks.whileConnecting});
}

std::string WorkFolderTransport::scratchDatabase(const std::string&) const {
    return GetWorkFilePath("_verification.fdb", "", true);
}

void WorkFolderTransport::dropScratch(const std::string& scratch) const noexcept {
    FileRemoval::removeQuietly(scratch);
}
