/*
 * Holds what the transports share: a failure to open a backup is reworded through the derived
 * class's sourceFailure(), and a null pages() becomes an exception.
 */
#include "workflow/transport/Transport.h"

#include "backupzip/codec/FailureReason.h"
#include "exceptions/Exception.h"
#include "workflow/storage/BackupFileName.h"
#include "workflow/transport/PageTransport.h"

std::unique_ptr<BackupSource> Transport::openSource(const FilteredStorage& storage,
                                                    const std::string& name) const {
    try {
        return storage.open(name);
    } catch (...) {
        // No source is open yet, so the name alone decides the compressed wording and encrypted
        // keeps its default, false; std::current_exception() needs this catch block to return the
        // failure.
        throw Exception(
            sourceFailure({.name = name, .compressed = BackupFileName::isCompressedSource(name)}) +
            ": " + failureReason(std::current_exception()));
    }
}

PageTransport& Transport::pagesOrRefuse() {
    if (PageTransport* const found = pages())
        return *found;
    throw Exception("Les sauvegardes page par page demandent un dossier partagé : le serveur écrit "
                    "et lit leurs fichiers lui-même dans le dossier de travail de ce programme, "
                    "qu'il ne voit pas. Pour ce serveur, faites une sauvegarde logique (.gbz)");
}

void Transport::announceTo(OperationObserver& observer) const {
    if (!announcement_.empty())
        observer.logLine(announcement_);
}
