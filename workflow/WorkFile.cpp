#include "WorkFile.h"

#include "FonctionsUtiles.h"

#include <filesystem>
#include <system_error>

namespace WorkFile {

std::string path() {
    return GetWorkFilePath("_temp.gbk", "", true);
}

void removeQuietly(const std::string& path) noexcept {
    std::error_code ignored;
    if (!path.empty())
        std::filesystem::remove(path, ignored);
}

} // namespace WorkFile
