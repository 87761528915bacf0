#include "cli/SecretFile.h"

#include "cli/UsageError.h"
#include "files/FileDescriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string SecretFile::read(const QString& path, const std::string& what) {
    const std::string name = path.toStdString();
    const std::string file = "Le fichier du " + what + " " + name;
    // The rights are read on the file opened, not on a name that may change
    // in between.
    const FileDescriptor fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat status = {};
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0)
        throw UsageError(file + " ne peut pas être lu : " + std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        throw UsageError(file + " n'est pas un fichier ordinaire");
    if ((status.st_mode & (S_IRGRP | S_IROTH)) != 0)
        throw UsageError(file + " est lisible par d'autres que son propriétaire : chmod 600 " +
                         name);
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw UsageError(file + " ne peut pas être lu : " + std::strerror(errno));
        if (count == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(count));
    }
    std::string secret = content.substr(0, content.find('\n'));
    if (!secret.empty() && secret.back() == '\r')
        secret.pop_back();
    if (secret.empty())
        throw UsageError(file + " est vide");
    return secret;
}
