/*
 * Has the server back a database up, then completes the destination file. Run opens the pipe
 * before the service starts, and runService feeds the output lines to the counts and the fetches
 * to the observer. Only when it returns normally is the pipe finished, or the plain file
 * compressed or copied.
 */
#include "ServerBackup.h"

#include "BackupFiles.h"
#include "BackupPipe.h"
#include "BackupService.h"
#include "Exception.h"
#include "FonctionsUtiles.h"
#include "OperationCancelled.h"

#include <memory>

namespace {

void runService(const ServiceLogin& login, const std::string& database, const std::string& pipePath,
                BackupPipe* pipe, RecordCounts& counts, OperationObserver& observer,
                const std::function<void()>& whileOpen) {
    bool cancelled = false;
    try {
        BackupService::Run(
            login, database, pipePath,
            [&](int fetchNumber) {
                observer.fetched(fetchNumber);
                // The flag lets Cancel run only once, while later fetches are still reported.
                if (!cancelled && observer.cancelRequested()) {
                    cancelled = true;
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
                if (observer.cancelRequested())
                    throw OperationCancelled("sauvegarde annulée");
            },
            [&](const std::string& line) { counts.read(line); });
    } catch (const Exception&) {
        // After a cancel, a failure is the expected result of the refused writes and gives way to
        // OperationCancelled below. A stop while waiting leaves the flag false, so its own
        // exception passes on.
        if (!cancelled)
            throw;
    }
    // Needed too when the service ends without error after a cancel: Run must not complete the
    // destination then.
    if (cancelled)
        throw OperationCancelled("sauvegarde annulée");
}

} // namespace

bool ServerBackup::Run(const ServiceLogin& login, const std::string& database,
                       const std::string& pipePath, const std::string& destination, bool compressed,
                       RecordCounts& counts, OperationObserver& observer,
                       const std::function<void()>& whileOpen) {
    const auto pipe = BackupPipe::Open(
        pipePath, destination, compressed ? BackupPipe::Output::Zip : BackupPipe::Output::Copy);
    runService(login, database, pipePath, pipe.get(), counts, observer, whileOpen);
    if (pipe)
        pipe->Finish();
    else if (compressed)
        ZipBackupFile(pipePath, destination);
    else
        CopyFileChecked(pipePath, destination, true);
    return !pipe;
}
