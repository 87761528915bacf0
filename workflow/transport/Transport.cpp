#include "workflow/transport/Transport.h"

#include "backupzip/codec/FailureReason.h"
#include "exceptions/Exception.h"
#include "workflow/storage/BackupFileName.h"

std::unique_ptr<BackupSource> Transport::openSource(const BackupStorage& storage,
                                                    const std::string& name) const {
    try {
        return storage.openForReading(name);
    } catch (...) {
        throw Exception(
            sourceFailure({.name = name, .compressed = BackupFileName::isCompressedSource(name)}) +
            ": " + failureReason(std::current_exception()));
    }
}

void Transport::announceTo(OperationObserver& observer) const {
    if (const std::string line = announcement(); !line.empty())
        observer.logLine(line);
}
