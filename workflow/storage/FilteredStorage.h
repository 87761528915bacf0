#pragma once

#include "backupzip/codec/BackupSink.h"
#include "backupzip/codec/ByteFilter.h"
#include "workflow/storage/BackupKeys.h"
#include "workflow/storage/BackupSource.h"
#include "workflow/storage/BackupStorage.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// The backups of a storage as the program writes and reads them, and the
// one place that chains what their bytes go through between the program and
// the storage, which keeps bytes only: compression (zstd, faster for a
// page-level backup) with the frame of facts after it, encryption (age, to
// the keys' recipients), and the keys that open one read back. It keeps the
// key of each file it encrypted in this run, so that what a run wrote is
// read back (the verification) on a machine that holds no identity; the
// threads of a run share it.
class FilteredStorage {
public:
    // How a backup is kept: compressed (a ".gbz"), or as the server wrote it
    // (a ".gbk").
    enum class Packing { Plain, Compressed };

    explicit FilteredStorage(std::unique_ptr<BackupStorage> storage, BackupKeys keys = {});
    FilteredStorage(const FilteredStorage&) = delete;
    FilteredStorage& operator=(const FilteredStorage&) = delete;

    // The bytes as kept: listing, removal, renaming, sizes.
    const BackupStorage& bytes() const noexcept { return *storage_; }

    // The backup `name`, open and not read yet: it yields the plain backup
    // whatever its container. Throws what the storage throws.
    std::unique_ptr<BackupSource> open(const std::string& name) const;
    // A new backup `name`: nothing appears under that name before the sink's
    // commit(). A plain one makes its folder when missing, as the checked
    // copy of a working file does; a compressed one does not. Throws what the
    // storage throws.
    std::unique_ptr<BackupSink> create(const std::string& name, Packing packing) const;
    // A new page-level backup `name` (NbzFormat) of `size` plain bytes,
    // compressed for speed.
    std::unique_ptr<BackupSink> createPages(const std::string& name, std::uint64_t size) const;

private:
    // Encryption to the recipients, when there are any.
    std::unique_ptr<ByteFilter> encryption(const std::string& name) const;

    std::unique_ptr<BackupStorage> storage_;
    BackupKeys keys_;
    mutable std::mutex written_;
    mutable std::map<std::string, AgeFileKey> writtenKeys_;
};
