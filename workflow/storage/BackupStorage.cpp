#include "workflow/storage/BackupStorage.h"

#include "workflow/storage/AgeFilter.h"

std::unique_ptr<ByteFilter> BackupStorage::encryption() const {
    if (keys_.recipients.empty())
        return nullptr;
    return std::make_unique<AgeFilter>(keys_.recipients);
}
