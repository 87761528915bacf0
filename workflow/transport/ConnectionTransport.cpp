/*
 * Carries a backup over the service connection in both directions. For a backup, each block the
 * server sends goes into a sink made from the job's storage, which is committed with a closing
 * frame once the service has returned without error. A restore takes two calls in order: stage()
 * starts, checks and keeps the source, then restore() feeds it to the server as it asks. A write
 * failure, or a read failure in stage(), becomes an Exception that names the file.
 */
#include "workflow/transport/ConnectionTransport.h"

#include "backupzip/codec/FailureReason.h"
#include "exceptions/Exception.h"
#include "firebird/BackupService.h"
#include "firebird/DatabaseAttachment.h"
#include "firebird/ServiceParameterBlock.h"
#include "workflow/OperationCancelled.h"
#include "workflow/storage/GbzFormat.h"
#include "workflow/transport/ServerRestore.h"
#include "workflow/transport/StreamedSource.h"

namespace {

// Inside a catch block: the failure being handled, with the file it was for.
[[noreturn]] void throwWriteFailure(const std::string& target) {
    throw Exception("Impossible d'écrire la sauvegarde " + target + ": " +
                    failureReason(std::current_exception()));
}

std::unique_ptr<BackupSink> sinkFor(const Transport::BackupJob& job) {
    try {
        return job.storage.create(job.target, job.packing);
    } catch (...) {
        throwWriteFailure(job.target);
    }
}

} // namespace

// `login` is kept by reference, so it must outlive the transport.
ConnectionTransport::ConnectionTransport(const ServiceLogin& login, const std::string& folder)
    : Transport("Le serveur " + login.server + " ne voit pas le dossier " + folder +
                " : le fichier passe par la connexion au serveur"),
      login_(login) {}

Transport::BackupResult ConnectionTransport::backUp(const BackupJob& job,
                                                    const BackupHooks& hooks) {
    // Made before the server is asked for anything, so a target that cannot be created fails
    // before the backup starts.
    const std::unique_ptr<BackupSink> sink = sinkFor(job);
    BackupResult result;
    BackupService::run(login_, {.database = job.database},
                       {.beforeFetch =
                            [&](int fetchNumber) {
                                hooks.observer.fetched(fetchNumber);
                                hooks.cancel.check();
                            },
                        .whileConnecting = [&] { hooks.cancel.whileWaiting(); },
                        .received =
                            [&](const std::string& bytes) {
                                // Wrapped here rather than around run(), so that the server's own
                                // errors are not reported as failures to write the target.
                                try {
                                    sink->write(bytes.data(), bytes.size());
                                } catch (...) {
                                    throwWriteFailure(job.target);
                                }
                                // Counted after the write has succeeded, in plain bytes: blocks of
                                // 32768 and 1000 give 32768, then 33768. The total goes into the
                                // frame below, which WholeBackupCheck later compares with the
                                // bytes it reads.
                                result.contents.backupBytes += bytes.size();
                                if (hooks.written)
                                    hooks.written(result.contents.backupBytes);
                            }});
    try {
        sink->setTrailer(GbzFormat::contentsFrame(result.contents));
        sink->commit();
    } catch (...) {
        // A stop while the backup was still being stored, not a failure.
        hooks.cancel.check();
        // Reached when check() has not thrown; the exception being handled is still the one from
        // the sink, so its reason goes into the message.
        throwWriteFailure(job.target);
    }
    return result;
}

// Encryption decides the text alone; `compressed` changes nothing here, as the caller is not told
// of an unpacking step.
std::string ConnectionTransport::sourceFailure(const Unreadable& source) const {
    if (source.encrypted)
        return "Impossible de déchiffrer le fichier " + source.name;
    return "Impossible de lire le fichier " + source.name;
}

std::optional<std::uint32_t> ConnectionTransport::stage(std::unique_ptr<BackupSource> source,
                                                        const StageHooks& hooks) {
    try {
        source->start(hooks.whileWaiting);
        // Streamed, a changed byte near the end of an encrypted backup would
        // show only once the server had started replacing the database.
        source->checkWhole(hooks.whileWaiting);
    } catch (const OperationCancelled&) {
        // Passed on as it is, so that the caller can tell a stop from an unreadable file.
        throw;
    } catch (...) {
        throw Exception(sourceFailure({.name = source->path(),
                                       .compressed = source->compressed(),
                                       .encrypted = source->encrypted()}) +
                        ": " + failureReason(std::current_exception()));
    }
    // Kept only after both steps have succeeded: a failed stage() leaves `staged_` as it was.
    staged_ = std::move(source);
    return staged_->pageSize();
}

// Needs a successful stage() before it, since `staged_` is used without a test.
void ConnectionTransport::restore(const RestoreJob& job, const RestoreHooks& hooks) {
    StreamedSource source(*staged_);
    // A copy, because the caller's hooks are const and `send` is set here. The lambda refers to
    // `source` and `hooks`, which both live until run() returns.
    ServiceHooks service = hooks;
    service.send = [&](char* buffer, std::size_t size) -> std::size_t {
        try {
            return source.read(buffer, size, hooks.whileSourceWaits);
        } catch (const OperationCancelled&) {
            // A stop goes no further than this callback and becomes an empty block; other
            // exceptions pass through.
            return 0;
        }
    };
    ServerRestore::run(login_,
                       {.name = staged_->path(),
                        .database = job.database,
                        .noIndex = job.noIndex,
                        .pageSize = ServiceParameterBlock::restorePageSize(job.pageSize)},
                       service);
}

std::string ConnectionTransport::scratchDatabase(const std::string& database) const {
    // Both separators count, whatever system the server runs on. For "/data/db/client.fdb" the
    // last one is at 8, which gives "/data/db/.client.fdb.saverestore-verification.fdb".
    const auto separator = database.find_last_of("/\\");
    if (separator == std::string::npos)
        throw Exception("La sauvegarde de " + database +
                        " ne peut pas être vérifiée : la base est désignée par un alias, et la "
                        "base d'essai se fait à côté d'elle, sur le serveur ; donnez son chemin");
    return database.substr(0, separator + 1) + "." + database.substr(separator + 1) +
           ".saverestore-verification.fdb";
}

void ConnectionTransport::dropScratch(const std::string& scratch) const noexcept {
    try {
        // A failure to attach or to drop is swallowed, so the cleanup does not hide the result of
        // the verification.
        DatabaseAttachment(login_, scratch).drop();
    } catch (const std::exception&) {
    }
}
