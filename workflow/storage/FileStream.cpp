#include "workflow/storage/FileStream.h"

#include "workflow/storage/GbzFormat.h"
#include "workflow/storage/NbzFormat.h"

std::optional<BackupContents> FileStream::contents() const {
    if (file_.isPipe())
        return std::nullopt;
    return GbzFormat::contentsOf(file_.descriptor());
}

std::optional<PageBackupFacts> FileStream::pageFacts() const {
    if (file_.isPipe())
        return std::nullopt;
    return NbzFormat::factsOf(file_.descriptor());
}
