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

namespace {

[[noreturn]] void refusePages() {
    throw Exception("Les sauvegardes page par page demandent un dossier partagé : le serveur écrit "
                    "et lit leurs fichiers lui-même dans le dossier de travail de ce programme, "
                    "qu'il ne voit pas. Pour ce serveur, faites une sauvegarde logique (.gbz)");
}

} // namespace

PageBackupFacts Transport::backUpPages(const PageBackupJob&, const BackupHooks&) {
    refusePages();
}

void Transport::stageChain(const BackupStorage&, const std::vector<std::string>&,
                           const StageHooks&) {
    refusePages();
}

std::vector<std::string> Transport::validationFaults(const std::string&) {
    refusePages();
}

void Transport::announceTo(OperationObserver& observer) const {
    if (const std::string line = announcement(); !line.empty())
        observer.logLine(line);
}
