/*
 * Builds the settings a new backup is written with and the keys it is read back with. Encrypting a
 * backup records its file key in writtenKeys_, where forRead() later looks it up under the same
 * name; the mutex guards that map.
 */
#include "workflow/storage/BackupFilters.h"

#include "backupzip/codec/CompressionLevel.h"
#include "workflow/storage/AgeFilter.h"

BackupFilters::Write BackupFilters::forWrite(const std::string& name,
                                             BackupStorage::Packing packing) const {
    return {.compressed = packing == BackupStorage::Packing::Compressed,
            .level = zipCompressionLevel,
            .encryption = encryption(name)};
}

BackupFilters::Write BackupFilters::forPages(const std::string& name, std::uint64_t size) const {
    return {.compressed = true,
            .level = pageCompressionLevel,
            .contentSize = size,
            .encryption = encryption(name)};
}

BackupKeys BackupFilters::forRead(const std::string& name) const {
    BackupKeys keys = keys_;
    const std::lock_guard lock(written_);
    if (const auto written = writtenKeys_.find(name); written != writtenKeys_.end())
        keys.fileKey = written->second;
    return keys;
}

std::unique_ptr<ByteFilter> BackupFilters::encryption(const std::string& name) const {
    if (keys_.recipients.empty())
        return nullptr;
    auto filter = std::make_unique<AgeFilter>(keys_.recipients);
    const std::lock_guard lock(written_);
    // A name written again takes the newer key, since the old one would not open the new file.
    writtenKeys_.insert_or_assign(name, filter->fileKey());
    return filter;
}
