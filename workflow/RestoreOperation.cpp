#include "workflow/RestoreOperation.h"

#include "backupzip/codec/FailureReason.h"
#include "backupzip/codec/TemporaryFile.h"
#include "backupzip/pipe/BackupFiles.h"
#include "firebird/BackupHeader.h"
#include "firebird/ConnectionFailure.h"
#include "firebird/DatabaseAttachment.h"
#include "firebird/DatabaseStatus.h"
#include "firebird/EIBInterBaseError.h"
#include "firebird/RestoreService.h"
#include "firebird/ServiceParameterBlock.h"
#include "utils/FonctionsUtiles.h"
#include "workflow/OperationCancelled.h"
#include "workflow/progress/RestorePhases.h"
#include "workflow/safety/LastRestore.h"
#include "workflow/safety/SafetyCopy.h"
#include "workflow/safety/SafetyCopyImpossible.h"
#include "workflow/safety/SafetyCopyPruning.h"
#include "workflow/safety/UndoRefused.h"
#include "workflow/storage/BackupFileName.h"
#include "workflow/storage/BackupSource.h"
#include "workflow/transport/FileTransport.h"
#include "workflow/transport/StreamedSource.h"
#include "workflow/workfolder/KilledRun.h"
#include "workflow/workfolder/OperationRecord.h"
#include "workflow/workfolder/WorkFile.h"
#include "workflow/workfolder/WorkFileLock.h"
#include "workflow/workfolder/WorkFolderCheck.h"

#include <ibase.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

namespace {

// A server that has just died is often back within seconds (its guard
// restarts it): the database is put back once it answers again.
constexpr int kPutBackAttempts = 5;
constexpr auto kPutBackPause = std::chrono::seconds(2);

// Where the server reads the backup from: the working file, or `file` of
// this program sent over the service connection from `source`, whose start
// is read.
struct RestoreInput {
    FileTransport::Way way;
    std::string file;
    BackupSource* source = nullptr;
    std::optional<std::uint32_t> pageSize;
};

// What the user reads when the source cannot be read: in the words of the
// unpacking or of the copy into the working file, or of the reading for the
// server.
std::string sourceFailure(const std::string& source, bool compressed, FileTransport::Way way,
                          const std::string& workPath) {
    if (way == FileTransport::Way::Streamed)
        return "Impossible de lire le fichier " + source;
    return compressed ? "Impossible de dézipper le fichier " + source + " en " + workPath
                      : "Impossible de copier le fichier " + source + " vers " + workPath;
}

// The plain backup of `source` into the working file, which it replaces only
// once complete.
void writeWorkingFile(BackupSource& source, const std::string& workPath,
                      const SourceFile::WaitHook& whileWaiting) {
    // The server's account restores from it: its group reads it (0640).
    TemporaryFile output(workPath, TemporaryFile::Durability::Cached,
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

// The source as gbak wrote it, in the working file; returns the page size
// its start gives. The contents decide: a compressed backup renamed ".gbk"
// handed to the server as it is would make it remove the database, then
// refuse the file, and a plain one named ".gbz" is no zstd data. A source
// that is neither goes by its name, and is refused by the unpacking or the
// server.
std::optional<std::uint32_t> prepareWorkingFile(BackupSource& source, const std::string& workPath,
                                                const SourceFile::WaitHook& whileWaiting,
                                                OperationObserver& observer) {
    try {
        source.start(whileWaiting);
        writeWorkingFile(source, workPath, whileWaiting);
    } catch (const OperationCancelled&) {
        throw;
    } catch (...) {
        throw Exception(sourceFailure(source.path(), source.compressed(),
                                      FileTransport::Way::WorkingFolder, workPath) +
                        ": " + failureReason(std::current_exception()));
    }
    observer.logLine("Fichier " + source.path() +
                     (source.compressed() ? " dézippé vers : " : " copié vers : ") + workPath);
    return source.pageSize();
}

// The source, opened once, from which everything else is read: a pipe can
// be read only once.
std::unique_ptr<BackupSource> openSource(const std::string& source, FileTransport::Way way,
                                         const std::string& workPath) {
    try {
        return std::make_unique<BackupSource>(source);
    } catch (...) {
        throw Exception(
            sourceFailure(source, BackupFileName::isCompressedSource(source), way, workPath) +
            ": " + failureReason(std::current_exception()));
    }
}

std::string withoutFullStop(std::string text) {
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The copy of the database the restore replaces; nothing when there is no
// database there yet, or when the user lets a database that cannot be
// backed up go.
// `wasNone` tells whether there was no database at that path at all.
std::optional<std::string> protect(const RestoreRequest& request, FileTransport::Way way,
                                   OperationObserver& observer, RestorePhases& phases,
                                   bool& wasNone) {
    wasNone = false;
    const std::string pipePath = GetWorkFilePath("_safety.gbk", "", true);
    const LastRestore::Now now = LastRestore::look(request.login, request.database);
    try {
        const std::optional<std::string> copy =
            SafetyCopy::Take(request.login, {now.place, now.content()}, pipePath, way, observer,
                             [&](std::uint64_t bytes) { phases.copyWritten(bytes); });
        if (copy) {
            observer.logLine("Copie de sécurité de " + request.database + " : " + *copy);
            LastRestore::followCopy(now, request.login);
            SafetyCopyPruning::run({now.place, *copy, request.source,
                                    SafetyCopy::ContentOf(request.source, request.noIndex)},
                                   observer);
        }
        wasNone = !copy;
        return copy;
    } catch (const OperationCancelled&) {
        throw OperationCancelled("restauration annulée");
    } catch (const SafetyCopyImpossible& e) {
        const std::string question =
            "La base existante ne peut pas être sauvegardée : " + withoutFullStop(e.what()) +
            ". La remplacer quand même ?";
        if (!observer.confirm(question))
            throw OperationCancelled("restauration annulée : " + withoutFullStop(e.what()));
        return std::nullopt;
    }
}

// The server's restore of the working file over the database. A stop asked
// of the observer once the server works is only noted in `stopAsked`: a
// restore cut half way would leave no usable database. A source that has
// nothing more to give while a stop is asked (a pipe whose writer is gone
// quiet) ends the server's input there: the restore then fails, with
// `stopAsked` set. A restore that puts a database back (not `mayStop`) is
// never stopped, not even while it connects; it has no `phases` either.
void restore(const RestoreRequest& request, const RestoreInput& input, bool noIndex,
             OperationObserver& observer, bool mayStop, bool* stopAsked,
             RestorePhases* phases = nullptr) {
    const auto beforeFetch = [&](int fetchNumber) {
        observer.fetched(fetchNumber);
        if (mayStop && stopAsked && !*stopAsked)
            *stopAsked = observer.cancelRequested();
    };
    const auto onLine = [&](const std::string& line) {
        if (phases)
            phases->restoreLine(line);
    };
    const auto whileConnecting = [&] {
        if (!mayStop)
            return;
        // Until the server has answered, nothing has changed.
        observer.waiting();
        if (observer.cancelRequested())
            throw OperationCancelled("restauration annulée");
    };
    const auto pageSize = ServiceParameterBlock::restorePageSize(input.pageSize);
    if (input.way == FileTransport::Way::Streamed) {
        StreamedSource source(*input.source);
        const auto stalled = [&] {
            if (!mayStop || !stopAsked || !(*stopAsked || observer.cancelRequested()))
                return;
            *stopAsked = true;
            throw OperationCancelled("restauration annulée");
        };
        RestoreService::RunStreamed(
            request.login, input.file,
            [&](char* buffer, std::size_t size) -> std::size_t {
                try {
                    return source.read(buffer, size, stalled);
                } catch (const OperationCancelled&) {
                    return 0;
                }
            },
            request.database, noIndex, beforeFetch, pageSize, onLine, whileConnecting);
        return;
    }
    RestoreService::Run(request.login, input.file, request.database, noIndex, beforeFetch, pageSize,
                        onLine, whileConnecting);
}

// Restores the safety copy over the database; empty when it is back,
// otherwise why not.
std::string putBack(const RestoreRequest& request, const std::string& copy,
                    const RestoreInput& input, OperationObserver& observer) {
    std::string failure;
    for (int attempt = 1; attempt <= kPutBackAttempts; ++attempt) {
        try {
            if (input.way == FileTransport::Way::Streamed) {
                const std::unique_ptr<BackupSource> source = StreamedSource::open(copy);
                restore(request, {input.way, copy, source.get(), source->pageSize()}, false,
                        observer, false, nullptr);
            } else {
                UnzipBackupFile(copy, input.file);
                restore(request,
                        {input.way, input.file, nullptr, BackupHeader::pageSize(input.file)}, false,
                        observer, false, nullptr);
            }
            LastRestore::wrote(request.login, request.database, SafetyCopy::ContentOf(copy, false));
            return {};
        } catch (const std::exception& e) {
            failure = withoutFullStop(e.what());
        }
        std::this_thread::sleep_for(kPutBackPause);
    }
    return failure;
}

// Drops what a restore cut short left at a path where there was no database
// (a server stopped half way leaves its pages there); empty when nothing is
// left, otherwise why it stays.
std::string removeHalfRestored(const RestoreRequest& request) {
    std::string failure;
    for (int attempt = 1; attempt <= kPutBackAttempts; ++attempt) {
        try {
            DatabaseAttachment(request.login, request.database).drop();
            return {};
        } catch (const EIBInterBaseError& e) {
            // No file there: the server removed it itself.
            if (e.code() == isc_io_error)
                return {};
            failure = withoutFullStop(e.what());
            if (!isConnectionFailure(e))
                return failure;
        } catch (const std::exception& e) {
            return withoutFullStop(e.what());
        }
        std::this_thread::sleep_for(kPutBackPause);
    }
    return failure;
}

std::string afterHalfRestore(const RestoreRequest& request, const std::string& what,
                             const std::string& failure) {
    return withoutFullStop(what) + ". La base incomplète " + request.database +
           " est restée sur le serveur (" + failure + ") : supprimez-la";
}

// What the user reads after a restore that did not go through.
std::string afterPutBack(const std::string& what, const std::string& copy,
                         const std::string& failure);

// A restore the server refused before it touched the database (one in use
// is refused at once) leaves it whole and open: nothing to put back.
std::string afterFailure(const RestoreRequest& request, const std::string& what,
                         const std::string& copy, const RestoreInput& input,
                         OperationObserver& observer) {
    if (DatabaseStatus::isOnline(request.login, request.database))
        return withoutFullStop(what) + ". La base existante n'a pas été remplacée";
    return afterPutBack(what, copy, putBack(request, copy, input, observer));
}

std::string afterPutBack(const std::string& what, const std::string& copy,
                         const std::string& failure) {
    if (failure.empty())
        return withoutFullStop(what) + ". La base précédente a été remise en place";
    return withoutFullStop(what) + ". La base précédente n'a pas pu être remise en place (" +
           failure + ") : sa copie de sécurité est " + copy +
           " ; restaurez-la avec ce programme dès que le serveur répond";
}

std::string onServer(const RestoreRequest& request) {
    return request.database + " du serveur " + request.login.server;
}

// Copies of another server are never put back: a forgotten --server, or two
// servers with the same paths, would put one server's data onto the other.
std::string noCopyToUndo(const RestoreRequest& request, const DatabasePlace& place) {
    std::string text = "Aucune copie de sécurité de " + onServer(request) +
                       " : il n'y a pas de restauration à annuler";
    if (SafetyCopy::OthersOfPath(place))
        text += " (les copies de ce chemin qui sont dans " + SafetyCopy::Folder() +
                " viennent d'un autre serveur, ou d'un serveur qui n'a pas été noté : elles ne "
                "sont jamais remises d'office)";
    return text;
}

std::string usedSinceRestore(const RestoreRequest& request, const LastRestore::Now& now) {
    const std::string when = now.lastWhen();
    return onServer(request) + " a servi depuis sa dernière restauration" +
           (when.empty() ? "" : " (" + when + ")");
}

// After a stop that ended the server's input: what was there before is put
// back, or what the server left of a new database removed.
std::string afterStop(const RestoreRequest& request, const std::optional<std::string>& copy,
                      bool wasNone, const RestoreInput& input, OperationObserver& observer) {
    const std::string cancelled = "restauration annulée";
    if (copy)
        return afterFailure(request, cancelled, *copy, input, observer);
    if (!wasNone)
        return cancelled + " : la base " + request.database + " est incomplète";
    const std::string left = removeHalfRestored(request);
    return left.empty() ? cancelled : afterHalfRestore(request, cancelled, left);
}

} // namespace

void RestoreOperation::Run(const RestoreRequest& request, OperationObserver& observer) {
    const std::string workPath = WorkFile::path();
    const WorkFileLock lock(workPath);
    KilledRun::TidyUp(request.login, [&](const std::string& line) { observer.logLine(line); });
    const std::string folder = std::filesystem::path(workPath).parent_path().string();
    OperationRecord record({.operation = "restore",
                            .server = request.login.server,
                            .database = request.database,
                            .files = {workPath, GetWorkFilePath("_safety.gbk", "", true)},
                            .scratchFolders = {folder, SafetyCopy::Folder()}});
    // Until the server starts, a stop leaves everything as it was.
    const SourceFile::WaitHook beforeServer = [&] {
        observer.waiting();
        if (observer.cancelRequested())
            throw OperationCancelled("restauration annulée");
    };
    const FileTransport::Way way =
        FileTransport::Choose(request.login, folder, observer, "restauration annulée");
    std::unique_ptr<BackupSource> source = openSource(request.source, way, workPath);
    RestorePhases phases(request, observer, source->contents());
    RestoreInput input{way, workPath, nullptr, std::nullopt};
    if (way == FileTransport::Way::Streamed) {
        observer.logLine(FileTransport::StreamedLine(request.login, folder));
        try {
            source->start(beforeServer);
        } catch (const OperationCancelled&) {
            throw;
        } catch (...) {
            throw Exception(sourceFailure(request.source, source->compressed(), way, workPath) +
                            ": " + failureReason(std::current_exception()));
        }
        input = {way, request.source, source.get(), source->pageSize()};
    } else {
        input.pageSize = prepareWorkingFile(*source, workPath, beforeServer, observer);
        source.reset();
    }
    phases.prepared();
    try {
        if (observer.cancelRequested())
            throw OperationCancelled("restauration annulée");
        bool wasNone = false;
        const std::optional<std::string> copy = protect(request, way, observer, phases, wasNone);
        phases.copyDone(copy.has_value());
        record.update([&](OperationRecord::Contents& contents) {
            contents.replacing = true;
            contents.safetyCopy = copy.value_or("");
        });
        bool stopAsked = false;
        try {
            restore(request, input, request.noIndex, observer, true, &stopAsked, &phases);
        } catch (const OperationCancelled&) {
            throw;
        } catch (const std::exception& e) {
            if (stopAsked)
                throw OperationCancelled(afterStop(request, copy, wasNone, input, observer));
            if (wasNone) {
                const std::string left = removeHalfRestored(request);
                if (!left.empty())
                    throw Exception(afterHalfRestore(request, e.what(), left));
                throw;
            }
            if (!copy)
                throw;
            throw Exception(afterFailure(request, e.what(), *copy, input, observer));
        }
        // A restore to a new path is let finish: there is nothing to put back.
        if (stopAsked && copy) {
            const std::string failure = putBack(request, *copy, input, observer);
            WorkFile::removeQuietly(workPath);
            throw OperationCancelled(afterPutBack("restauration annulée", *copy, failure));
        }
    } catch (const OperationCancelled&) {
        WorkFile::removeQuietly(workPath);
        throw;
    }
    phases.finish();
    LastRestore::wrote(request.login, request.database,
                       SafetyCopy::ContentOf(request.source, request.noIndex));
    observer.logLine("Fichier restauré vers " + request.database);
    WorkFile::removeQuietly(workPath);
}

void RestoreOperation::Undo(const RestoreRequest& request, OperationObserver& observer,
                            const UndoOptions& options) {
    // The copy is chosen from the folder: it must be trusted before that.
    WorkFolderCheck::Run(std::filesystem::path(WorkFile::path()).parent_path().string());
    const LastRestore::Now now = LastRestore::look(request.login, request.database);
    // Used since or not, the database came from the last restore: the copy
    // put back is the one from before it.
    const std::optional<std::string> copy = SafetyCopy::ForUndo(now.place, now.lastWritten());
    if (!copy)
        throw Exception(noCopyToUndo(request, now.place));
    if (now.changed() && !options.evenIfUsedSince &&
        !observer.confirm("La base " + usedSinceRestore(request, now) +
                          " : ce qui y a été fait depuis sera remplacé par la base d'avant "
                          "cette restauration. L'annuler quand même ?"))
        throw UndoRefused("Annulation de la restauration abandonnée : la base " +
                          usedSinceRestore(request, now));
    RestoreRequest undo = request;
    undo.source = *copy;
    undo.noIndex = false;
    Run(undo, observer);
}
