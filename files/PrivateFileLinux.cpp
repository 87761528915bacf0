#include "files/PrivateFile.h"

#include "files/FileDescriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

std::string PrivateFile::read(const std::string& path, const std::string& file) {
    // The rights are read on the file opened, not on a name that may change
    // in between.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat status = {};
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0)
        throw std::runtime_error(file + " ne peut pas être lu : " + std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        throw std::runtime_error(file + " n'est pas un fichier ordinaire");
    if ((status.st_mode & (S_IRGRP | S_IROTH)) != 0)
        throw std::runtime_error(
            file + " est lisible par d'autres que son propriétaire : chmod 600 " + path);
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw std::runtime_error(file + " ne peut pas être lu : " + std::strerror(errno));
        if (count == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(count));
    }
    return content;
}
