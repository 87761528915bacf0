#include "workflow/workfolder/WorkFileLock.h"

#include "exceptions/Exception.h"
#include "workflow/workfolder/WorkFolderCheck.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

WorkFileLock::WorkFileLock(const std::string& workPath) {
    const std::string folder = folderOf(workPath);
    WorkFolderCheck::Run(folder);
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
        return;
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    if (error == EWOULDBLOCK)
        throw Exception("Le fichier de travail " + workPath +
                        " est déjà utilisé par une autre sauvegarde ou restauration");
}

WorkFileLock::~WorkFileLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

WorkFileLock::WorkFileLock(WorkFileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

WorkFileLock& WorkFileLock::operator=(WorkFileLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}
