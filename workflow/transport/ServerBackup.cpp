/*
 * Runs the server's backup and brings it into a destination file, by one of two routes. Run() lets
 * the server write to a path, a pipe read as it fills or else a plain file converted afterwards,
 * and builds the contents from the server's output lines. RunStreamed() takes the bytes from the
 * service connection and knows just their count. On both routes the destination is finished after
 * the service has returned without error, and a stop comes out as OperationCancelled.
 */
#include "workflow/transport/ServerBackup.h"

#include "backupzip/codec/CopySink.h"
#include "backupzip/codec/FailureReason.h"
#include "backupzip/codec/ZstdSink.h"
#include "backupzip/pipe/BackupFiles.h"
#include "backupzip/pipe/BackupPipe.h"
#include "exceptions/Exception.h"
#include "firebird/BackupService.h"
#include "utils/FonctionsUtiles.h"
#include "workflow/OperationCancelled.h"
#include "workflow/progress/BackupContentsRecorder.h"

#include <memory>
#include <sys/stat.h>

namespace {

// What the server has written so far: through the pipe, or into the file it
// writes in the pipe's place.
std::uint64_t bytesWritten(const BackupPipe* pipe, const std::string& pipePath) {
    if (pipe)
        return pipe->BytesRead();
    struct stat status {};
    // A file that cannot be examined, such as one the server has not created yet, counts as 0
    // bytes.
    return ::stat(pipePath.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

// A stop seen at a fetch is not thrown there: it sets `cancelled` and cancels the pipe, and the
// output is still read to its end. The flag then tells the error this causes from a real one.
void runService(const ServiceLogin& login, const std::string& database, const std::string& pipePath,
                BackupPipe* pipe, BackupContentsRecorder& recorder, OperationObserver& observer,
                const std::function<void()>& whileOpen,
                const std::function<void(std::uint64_t)>& written) {
    bool cancelled = false;
    try {
        BackupService::Run(
            login, database, pipePath,
            [&](int fetchNumber) {
                observer.fetched(fetchNumber);
                if (!cancelled && observer.cancelRequested()) {
                    cancelled = true;
                    // Without a pipe the flag alone is set: the stop is reported once the service
                    // has ended.
                    if (pipe)
                        pipe->Cancel();
                }
            },
            [&] {
                if (!cancelled && whileOpen)
                    whileOpen();
            },
            [&] {
                // Nothing has started on the server: giving up changes nothing.
                observer.waiting();
                // Thrown directly, with `cancelled` still false, so the catch below lets it
                // through unchanged.
                if (observer.cancelRequested())
                    throw OperationCancelled("sauvegarde annulée");
            },
            [&](const std::string& line) {
                // Measured once per line, so that the recorder and `written` get the same figure.
                const std::uint64_t bytes = bytesWritten(pipe, pipePath);
                recorder.read(line, bytes);
                if (written)
                    written(bytes);
            });
    } catch (const Exception&) {
        // After a stop, the server's error is the expected effect of the cancelled pipe and is
        // dropped; before one, it is a real failure.
        if (!cancelled)
            throw;
    }
    // Also covers a service that ended normally after the stop: Run() then goes no further and
    // finishes nothing.
    if (cancelled)
        throw OperationCancelled("sauvegarde annulée");
}

// Inside a catch block: the failure being handled, with the file it was for.
[[noreturn]] void throwWriteFailure(const std::string& destination) {
    throw Exception("Impossible d'écrire la sauvegarde " + destination + ": " +
                    failureReason(std::current_exception()));
}

// Throws at once from the callback, unlike the flag in runService().
void checkCancel(OperationObserver& observer) {
    if (observer.cancelRequested())
        throw OperationCancelled("sauvegarde annulée");
}

std::unique_ptr<BackupSink> sinkFor(const std::string& destination, bool compressed) {
    try {
        if (compressed)
            return std::make_unique<ZstdSink>(destination);
        return std::make_unique<CopySink>(destination);
    } catch (...) {
        throwWriteFailure(destination);
    }
}

} // namespace

ServerBackup::Outcome ServerBackup::Run(const ServiceLogin& login, const std::string& database,
                                        const std::string& pipePath, const std::string& destination,
                                        bool compressed, RecordCounts& counts,
                                        OperationObserver& observer,
                                        const std::function<void()>& whileOpen,
                                        const std::function<void(std::uint64_t)>& written) {
    // Null when no pipe could be made at `pipePath`: the server then writes an ordinary file
    // there.
    const auto pipe = BackupPipe::Open(
        pipePath, destination, compressed ? BackupPipe::Output::Zip : BackupPipe::Output::Copy);
    BackupContentsRecorder recorder(counts);
    runService(login, database, pipePath, pipe.get(), recorder, observer, whileOpen, written);
    Outcome outcome{!pipe, {}};
    if (pipe) {
        // Given as a callback because the frame needs the total that the pipe passes in. It also
        // fills `outcome.contents` and refers to locals, so it is set before Finish() and
        // `outcome` is returned after it.
        pipe->SetTrailer([&](std::uint64_t bytes) {
            outcome.contents = recorder.contents(bytes);
            return outcome.contents.toFrame();
        });
        pipe->Finish();
        return outcome;
    }
    // The server has finished, so the size of the file is now the size of the whole backup. These
    // contents go to the caller alone; neither conversion below receives them.
    outcome.contents = recorder.contents(bytesWritten(nullptr, pipePath));
    if (compressed)
        ZipBackupFile(pipePath, destination);
    else
        CopyFileChecked(pipePath, destination, true);
    return outcome;
}

ServerBackup::Outcome ServerBackup::RunStreamed(const ServiceLogin& login,
                                                const std::string& database,
                                                const std::string& destination, bool compressed,
                                                OperationObserver& observer,
                                                const std::function<void(std::uint64_t)>& written) {
    // Opened before the service starts, so that a bad destination costs no server work.
    const std::unique_ptr<BackupSink> sink = sinkFor(destination, compressed);
    Outcome outcome;
    BackupService::RunStreamed(
        login, database,
        [&](int fetchNumber) {
            observer.fetched(fetchNumber);
            checkCancel(observer);
        },
        [&](const std::string& bytes) {
            try {
                sink->write(bytes.data(), bytes.size());
            } catch (...) {
                throwWriteFailure(destination);
            }
            // Added after the write, so `written` never hears of bytes the sink refused. With no
            // output lines to read, this size is the one fact recorded.
            outcome.contents.backupBytes += bytes.size();
            if (written)
                written(outcome.contents.backupBytes);
        },
        [&] {
            observer.waiting();
            checkCancel(observer);
        });
    try {
        // The frame needs the final size, and must be set before commit() closes the destination.
        sink->setTrailer(outcome.contents.toFrame());
        sink->commit();
    } catch (...) {
        throwWriteFailure(destination);
    }
    return outcome;
}
