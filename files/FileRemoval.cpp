/*
 * Deletes through the error_code overload, so filesystem failures are dropped.
 */
#include "files/FileRemoval.h"

#include <filesystem>
#include <system_error>

void FileRemoval::removeQuietly(const std::string& path) noexcept {
    std::error_code ignored;
    if (!path.empty())
        std::filesystem::remove(path, ignored);
}
