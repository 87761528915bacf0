/*
 * Joins the codecs to the storage in both directions. Writing first makes the encryption filter,
 * which records the file's key under the backup's name, then gives that filter to the storage's
 * new file and wraps the result in a compressing or copying sink. Reading looks the name up among
 * those keys before it opens the stored bytes. The mutex is held for the map of keys alone, not
 * while the storage works.
 */
#include "workflow/storage/FilteredStorage.h"

#include "backupzip/codec/CompressionLevel.h"
#include "backupzip/codec/CopySink.h"
#include "backupzip/codec/ZstdSink.h"
#include "workflow/storage/AgeFilter.h"

FilteredStorage::FilteredStorage(std::unique_ptr<BackupStorage> storage, BackupKeys keys)
    : storage_(std::move(storage)), keys_(std::move(keys)) {}

std::unique_ptr<BackupSource> FilteredStorage::open(const std::string& name) const {
    BackupKeys keys = keys_;
    {
        const std::lock_guard lock(written_);
        // Found only by the exact name given at creation; otherwise the configured keys stay as
        // they are.
        if (const auto written = writtenKeys_.find(name); written != writtenKeys_.end())
            keys.fileKey = written->second;
    }
    return std::make_unique<BackupSource>(name, storage_->openForReading(name), keys);
}

std::unique_ptr<BackupSink> FilteredStorage::create(const std::string& name,
                                                    Packing packing) const {
    if (packing == Packing::Compressed)
        return std::make_unique<ZstdSink>(storage_->create(name, {.filter = encryption(name)}),
                                          ZstdSink::Frame{.level = zipCompressionLevel});
    return std::make_unique<CopySink>(
        storage_->create(name, {.filter = encryption(name), .makeFolder = true}));
}

std::unique_ptr<BackupSink> FilteredStorage::createPages(const std::string& name,
                                                         std::uint64_t size) const {
    return std::make_unique<ZstdSink>(
        storage_->create(name, {.filter = encryption(name)}),
        ZstdSink::Frame{.contentSize = size, .level = pageCompressionLevel});
}

std::unique_ptr<ByteFilter> FilteredStorage::encryption(const std::string& name) const {
    // A null filter leaves the stored bytes unencrypted, and no key is recorded.
    if (keys_.recipients.empty())
        return nullptr;
    auto filter = std::make_unique<AgeFilter>(keys_.recipients);
    const std::lock_guard lock(written_);
    // A name written again keeps the key of its latest file.
    writtenKeys_.insert_or_assign(name, filter->fileKey());
    return filter;
}
