#include "TemporaryFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string randomSuffix(std::mt19937_64& random) {
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (int i = 0; i < 12; ++i)
        suffix += digits[random() % (sizeof digits - 1)];
    return suffix;
}

// The rename is on disk only once the folder is; a failure here comes after
// the target has been replaced, so it can no longer undo anything.
void syncFolder(const std::string& folder) {
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0)
        ::fsync(directory.get());
}

} // namespace

TemporaryFile::TemporaryFile(std::string target) : target_(std::move(target)) {
    std::mt19937_64 random(std::random_device{}());
    const std::string prefix = folderOf(target_) + "." + nameOf(target_) + ".";
    // Mode 0666 under the umask, as for any new file: the database server
    // must be able to read a restored working file under its own account.
    for (int attempt = 0; attempt < 100; ++attempt) {
        path_ = prefix + randomSuffix(random) + ".tmp";
        file_ =
            FileDescriptor(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file_.get() >= 0)
            return;
        if (errno != EEXIST)
            throw std::system_error(errno, std::generic_category(), "open " + path_);
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists), path_);
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : target_(std::move(other.target_)), path_(std::exchange(other.path_, {})),
      file_(std::move(other.file_)) {}

TemporaryFile::~TemporaryFile() {
    if (!path_.empty()) {
        file_ = FileDescriptor();
        ::unlink(path_.c_str());
    }
}

void TemporaryFile::commit() {
    file_.sync();
    file_.close();
    if (std::rename(path_.c_str(), target_.c_str()) != 0)
        throw std::system_error(errno, std::generic_category(), "rename " + path_);
    path_.clear();
    syncFolder(folderOf(target_));
}
