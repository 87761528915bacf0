#pragma once

#include "workflow/storage/BackupStorage.h"

#include <cstdint>
#include <string>

// The backups in the folders of this machine, by path: a new one is
// written into a scratch file beside it, flushed to disk, then renamed
// over it (TemporaryFile).
class LocalStorage final : public BackupStorage {
public:
    // A file, or a pipe (FileStream).
    std::unique_ptr<SourceStream> openForReading(const std::string& name) const override;
    std::unique_ptr<WriteTarget> create(const std::string& name, NewFile file) const override;
    // The regular files of the folder of `prefix` (links and folders left
    // out) whose paths begin with `prefix`.
    std::vector<std::string> list(const std::string& prefix) const override;
    void remove(const std::string& name) const override;
    void rename(const std::string& from, const std::string& to) const override;
    bool sameBackup(const std::string& name, const std::string& other) const override;
    std::uint64_t sizeOf(const std::string& name) const override;

    // The absolute path of `name`, cleaned of "." and "..".
    static std::string fullName(const std::string& name);
    // The absolute folder the file `name` goes into: a new backup's scratch
    // files go there too.
    static std::string folderOf(const std::string& name);
    // The file as it is now: another file at that path, or this one
    // changed, gives another key.
    static std::string versionKey(const std::string& name);
};
