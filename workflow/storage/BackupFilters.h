#pragma once

#include "backupzip/codec/ByteFilter.h"
#include "workflow/storage/BackupKeys.h"
#include "workflow/storage/BackupStorage.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The one place that chooses what a backup's bytes go through between the
// program and the storage that keeps them: compressed or not (by the
// packing asked; faster for a page-level backup), encrypted or not (to the
// keys' recipients), and the keys that open one read back. The storages
// only make, open, list, remove and rename what comes out of it. It keeps
// the key of each file it encrypted in this run, so that what a run wrote is
// read back (the verification) on a machine that holds no identity; the
// threads of a run share it.
class BackupFilters {
public:
    // What a new backup goes through, for the sink that writes it.
    struct Write {
        bool compressed = false;
        int level = 0;
        // Known only for a page-level backup: it goes into the zstd frame.
        std::optional<unsigned long long> contentSize{};
        // None without recipients.
        std::unique_ptr<ByteFilter> encryption{};
    };

    explicit BackupFilters(BackupKeys keys = {}) : keys_(std::move(keys)) {}
    BackupFilters(const BackupFilters&) = delete;
    BackupFilters& operator=(const BackupFilters&) = delete;

    // The new backup `name` (BackupStorage::create).
    Write forWrite(const std::string& name, BackupStorage::Packing packing) const;
    // The new page-level backup `name` of `size` plain bytes
    // (BackupStorage::createPages).
    Write forPages(const std::string& name, std::uint64_t size) const;
    // What opens the backup `name`: the keys given, and the file's own key
    // when this run encrypted it.
    BackupKeys forRead(const std::string& name) const;

private:
    std::unique_ptr<ByteFilter> encryption(const std::string& name) const;

    BackupKeys keys_;
    mutable std::mutex written_;
    mutable std::map<std::string, AgeFileKey> writtenKeys_;
};
