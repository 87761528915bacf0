#pragma once

#include "backupzip/codec/BackupSink.h"
#include "workflow/storage/BackupSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Where backup files live, by name. What their bytes go through on the way
// (compression, encryption) is chosen by BackupFilters.
class BackupStorage {
public:
    // How a backup is kept: compressed (a ".gbz"), or as the server wrote it
    // (a ".gbk").
    enum class Packing { Plain, Compressed };

    BackupStorage() = default;
    BackupStorage(const BackupStorage&) = delete;
    BackupStorage& operator=(const BackupStorage&) = delete;
    virtual ~BackupStorage() = default;

    // The backup `name`, open and not read yet: it yields the plain backup
    // whatever its container. Throws std::system_error.
    virtual std::unique_ptr<BackupSource> openForReading(const std::string& name) const = 0;
    // A new backup `name`: nothing appears under that name before the
    // sink's commit(). Throws std::system_error.
    virtual std::unique_ptr<BackupSink> create(const std::string& name, Packing packing) const = 0;
    // A new page-level backup `name` (NbzFormat) of `size` plain bytes,
    // compressed for speed where the storage can; as create() otherwise.
    virtual std::unique_ptr<BackupSink> createPages(const std::string& name,
                                                    std::uint64_t size) const {
        (void)size;
        return create(name, Packing::Compressed);
    }
    // The backups whose names begin with `prefix` and go no deeper, oldest
    // name first.
    virtual std::vector<std::string> list(const std::string& prefix) const = 0;
    // Throws std::system_error when `name` stays.
    virtual void remove(const std::string& name) const = 0;
    // Puts the backup `from` under the name `to`, replacing what was there
    // in one step. Throws std::system_error.
    virtual void rename(const std::string& from, const std::string& to) const = 0;
    // Whether two names designate the same backup.
    virtual bool sameBackup(const std::string& name, const std::string& other) const = 0;
    // The size of the backup `name` as kept. Throws std::system_error, or
    // the storage's own error.
    virtual std::uint64_t sizeOf(const std::string& name) const = 0;
};
