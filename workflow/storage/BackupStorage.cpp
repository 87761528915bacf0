/*
 * Gives the keys that read a backup back and the filter that encrypts a new one; encryption()
 * records each file key by name, under the lock, and keysFor() adds it to its copy of the keys.
 */
#include "workflow/storage/BackupStorage.h"

#include "workflow/storage/AgeFilter.h"

BackupKeys BackupStorage::keysFor(const std::string& name) const {
    BackupKeys keys = keys_;
    const std::lock_guard lock(written_);
    if (const auto written = writtenKeys_.find(name); written != writtenKeys_.end())
        keys.fileKey = written->second;
    return keys;
}

std::unique_ptr<ByteFilter> BackupStorage::encryption(const std::string& name) const {
    if (keys_.recipients.empty())
        return nullptr;
    auto filter = std::make_unique<AgeFilter>(keys_.recipients);
    const std::lock_guard lock(written_);
    writtenKeys_.insert_or_assign(name, filter->fileKey());
    return filter;
}
