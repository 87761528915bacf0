/*
 * Locates the working file, tells whether another path leads to it, and deletes files without
 * reporting failures.
 */
#include "WorkFile.h"

#include "FonctionsUtiles.h"

#include <filesystem>
#include <system_error>

namespace WorkFile {

std::string path() {
    return GetWorkFilePath("_temp.gbk", "", true);
}

bool isSameFile(const std::string& path, const std::string& workPath) {
    namespace fs = std::filesystem;
    std::error_code error;
    // Both there: hard links, or links to one file.
    if (fs::equivalent(path, workPath, error))
        return true;
    // When equivalent finds no match, for instance because a file is missing, the paths are
    // compared as text: links are resolved in the part that exists, and "a/../b" becomes "b" in
    // the rest.
    const auto resolved = [](const std::string& name) {
        std::error_code ignored;
        return fs::weakly_canonical(fs::absolute(name, ignored), ignored);
    };
    return resolved(path) == resolved(workPath);
}

void removeQuietly(const std::string& path) noexcept {
    std::error_code ignored;
    if (!path.empty())
        std::filesystem::remove(path, ignored);
}

} // namespace WorkFile
