#include "workflow/workfolder/WorkFile.h"

#include "files/FileDescriptor.h"
#include "utils/FonctionsUtiles.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace WorkFile {

std::string path() {
    return GetWorkFilePath("_temp.gbk", "", true);
}

namespace {

namespace fs = std::filesystem;

// The path with its links and dots resolved, as far as it exists.
fs::path resolved(const std::string& name) {
    std::error_code ignored;
    return fs::weakly_canonical(fs::absolute(name, ignored), ignored);
}

} // namespace

bool isSameFile(const std::string& path, const std::string& workPath) {
    std::error_code error;
    // Both there: hard links, or links to one file.
    if (fs::equivalent(path, workPath, error))
        return true;
    return resolved(path) == resolved(workPath);
}

bool isInside(const std::string& path, const std::string& folder) {
    const fs::path inner = resolved(path);
    const fs::path outer = resolved(folder);
    auto at = inner.begin();
    for (auto part = outer.begin(); part != outer.end(); ++part, ++at) {
        // A trailing separator gives an empty last part.
        if (part->empty() && std::next(part) == outer.end())
            break;
        if (at == inner.end() || *at != *part)
            return false;
    }
    return at != inner.end();
}

std::string ownFolder(const std::string& name) {
    const std::string folder = (fs::path(path()).parent_path() / name).string();
    // One already there stays as it is: WorkFolderCheck judges it. A failure
    // shows in the next use of the folder.
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

std::optional<std::string> readOwn(const std::string& path, std::size_t largest) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid())
        return std::nullopt;
    std::string text(std::min<std::size_t>(static_cast<std::size_t>(info.st_size), largest), '\0');
    try {
        text.resize(file.readFull(text.data(), text.size()));
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    return text;
}

} // namespace WorkFile
