#include "files/FolderPart.h"

// Windows takes both slashes between folders.
std::string folderPart(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A rename is on disk when MoveFileExW returns with MOVEFILE_WRITE_THROUGH,
// which ScratchFile asks for; a folder is no file Windows flushes.
void syncFolder(const std::string& /*folder*/) noexcept {}
