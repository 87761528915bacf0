#include "workflow/storage/FileStream.h"

#include "workflow/storage/GbzFormat.h"

std::optional<BackupContents> FileStream::contents() const {
    if (file_.isPipe())
        return std::nullopt;
    return GbzFormat::contentsOf(file_.descriptor());
}
