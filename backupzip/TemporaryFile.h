#pragma once

#include "FileDescriptor.h"

#include <string>

// A new file beside `target`, under a unique hidden name, that takes the
// place of `target` only through commit(). Until then `target` keeps what it
// had; a temporary file that is not committed is removed by the destructor.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string target);
    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    const FileDescriptor& file() const noexcept { return file_; }

    // Flushes the contents to disk, then renames the file over the target.
    void commit();

private:
    std::string target_;
    std::string path_;
    FileDescriptor file_;
};
