#include "files/SmallFile.h"

#include "files/FileDescriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void throwUnreadable(const std::string& file) {
    throw std::runtime_error(file + " ne peut pas être lu : " + std::strerror(errno));
}

std::string tooBig(const std::string& file, std::size_t maxBytes) {
    return file + " est trop grand pour un fichier de ce genre (plus de " +
           std::to_string(maxBytes) + " octets)";
}

} // namespace

std::string SmallFile::read(const std::string& path, const std::string& file,
                            const Options& options) {
    // The kind and rights are read on the file opened, not on a name that
    // may change in between; a pipe opened without waiting holds nothing.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat status = {};
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0)
        throwUnreadable(file);
    if (!S_ISREG(status.st_mode))
        throw std::runtime_error(file + " n'est pas un fichier ordinaire");
    if (options.ownerOnly && (status.st_mode & (S_IRGRP | S_IROTH)) != 0)
        throw std::runtime_error(
            file + " est lisible par d'autres que son propriétaire : chmod 600 " + path);
    if (static_cast<std::uint64_t>(status.st_size) > options.maxBytes)
        throw std::runtime_error(tooBig(file, options.maxBytes));
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throwUnreadable(file);
        if (count == 0)
            return content;
        content.append(buffer, static_cast<std::size_t>(count));
        // A file that grows while it is read is held to the same bound.
        if (content.size() > options.maxBytes)
            throw std::runtime_error(tooBig(file, options.maxBytes));
    }
}
