#pragma once

#include <string>

// Removes a file of the program's own (a working file, a pipe, a scratch
// database) when the object goes, however the code that made it ends.
// keep() leaves it where it is, for a file that tells what went wrong.
// Never throws.
class FileRemoval {
public:
    explicit FileRemoval(std::string path) : path_(std::move(path)) {}
    FileRemoval(const FileRemoval&) = delete;
    FileRemoval& operator=(const FileRemoval&) = delete;
    ~FileRemoval() {
        if (!kept_)
            removeNow();
    }

    const std::string& path() const noexcept { return path_; }
    // Removes it now, when anything is there; never fails.
    void removeNow() const noexcept { removeQuietly(path_); }
    // Removes `path` when it names anything; never fails.
    static void removeQuietly(const std::string& path) noexcept;
    void keep() noexcept { kept_ = true; }

private:
    std::string path_;
    bool kept_ = false;
};
