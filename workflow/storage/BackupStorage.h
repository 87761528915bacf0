#pragma once

#include "backupzip/codec/ByteFilter.h"
#include "backupzip/codec/WriteTarget.h"
#include "workflow/storage/SourceStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Where backup files live, by name: their bytes as they are kept, and
// nothing of what the bytes are. What they go through on the way in and out
// (compression, encryption, the frame of facts) is chosen by
// FilteredStorage.
class BackupStorage {
public:
    struct NewFile {
        // What the bytes go through on their way in, on the writer's
        // thread (ByteFilter); none passes them as they are.
        std::unique_ptr<ByteFilter> filter{};
        // Whether a file of this machine makes its missing folders.
        bool makeFolder = false;
    };

    BackupStorage() = default;
    BackupStorage(const BackupStorage&) = delete;
    BackupStorage& operator=(const BackupStorage&) = delete;
    virtual ~BackupStorage() = default;

    // The bytes of `name`, not read yet; its size and ranges where it has an
    // end to read first. Throws std::system_error, or the storage's error.
    virtual std::unique_ptr<SourceStream> openForReading(const std::string& name) const = 0;
    // A new file `name`: nothing appears under that name before the target's
    // commit(). Throws std::system_error, or the storage's error.
    virtual std::unique_ptr<WriteTarget> create(const std::string& name, NewFile file) const = 0;
    // The files whose names begin with `prefix` and go no deeper, oldest
    // name first.
    virtual std::vector<std::string> list(const std::string& prefix) const = 0;
    // Throws std::system_error when `name` stays.
    virtual void remove(const std::string& name) const = 0;
    // Puts the file `from` under the name `to`, replacing what was there in
    // one step. Throws std::system_error.
    virtual void rename(const std::string& from, const std::string& to) const = 0;
    // Whether two names designate the same file.
    virtual bool sameBackup(const std::string& name, const std::string& other) const = 0;
    // The size of `name` as kept. Throws std::system_error, or the storage's
    // own error.
    virtual std::uint64_t sizeOf(const std::string& name) const = 0;
};
