/*
 * Splits paths at the last slash and flushes folders through a descriptor opened on them.
 */
#include "files/FolderPart.h"

#include "files/FileDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

std::string folderPart(const std::string& path) {
    // "/a/b" gives "/a/", and "b" gives an empty string.
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void syncFolder(const std::string& folder) noexcept {
    const FileDescriptor directory(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0)
        ::fsync(directory.get());
}
