#include "files/FileRemoval.h"

#include <filesystem>
#include <system_error>

void FileRemoval::removeNow() const noexcept {
    std::error_code ignored;
    if (!path_.empty())
        std::filesystem::remove(path_, ignored);
}
