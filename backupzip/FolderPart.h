#pragma once

#include "FileDescriptor.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>

// The folder part of a path, with its final slash; empty when there is none.
inline std::string folderPart(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A rename is on disk only once its folder is (the current folder for an
// empty one). A failure comes after the target has been replaced, when
// nothing can be undone, so it is not reported.
inline void syncFolder(const std::string& folder) {
    const FileDescriptor directory(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0)
        ::fsync(directory.get());
}
