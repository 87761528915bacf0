#include "RestoreOperation.h"

#include "BackupFileName.h"
#include "BackupFiles.h"
#include "BackupHeader.h"
#include "FonctionsUtiles.h"
#include "OperationCancelled.h"
#include "RestoreService.h"
#include "ServiceParameterBlock.h"
#include "WorkFile.h"
#include "WorkFileLock.h"

void RestoreOperation::Run(const RestoreRequest& request, OperationObserver& observer) {
    const std::string workPath = WorkFile::path();
    const WorkFileLock lock(workPath);
    // The contents decide: a compressed backup renamed ".gbk" handed to the
    // server as it is would make it remove the database, then refuse the
    // file. A ".gbz" that is not zstd data is still refused by the unpacking.
    if (BackupFileName::startsAsZstd(request.source) ||
        BackupFileName::isCompressedSource(request.source)) {
        UnzipBackupFile(request.source, workPath);
        observer.logLine("Fichier " + request.source + " dézippé vers : " + workPath);
    } else {
        CopyWorkingFile(request.source, workPath);
        observer.logLine("Fichier " + request.source + " copié vers : " + workPath);
    }
    // The working file holds the backup as gbak wrote it, a ".gbz" already unpacked.
    const std::uint32_t pageSize =
        ServiceParameterBlock::restorePageSize(BackupHeader::pageSize(workPath));
    // Until the server has answered, nothing has changed: the observer may
    // stop the restore there, and only there.
    const auto stopIfAsked = [&] {
        if (!observer.cancelRequested())
            return;
        WorkFile::removeQuietly(workPath);
        throw OperationCancelled("restauration annulée");
    };
    stopIfAsked();
    RestoreService::Run(
        request.login, workPath, request.database, request.noIndex,
        [&](int fetchNumber) { observer.fetched(fetchNumber); }, pageSize, {},
        [&] {
            observer.waiting();
            stopIfAsked();
        });
    observer.logLine("Fichier restauré vers " + request.database);
    WorkFile::removeQuietly(workPath);
}
