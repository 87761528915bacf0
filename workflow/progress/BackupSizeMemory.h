#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The size of the last backup of each database, remembered in this user's
// working folder (backup-sizes.txt), so that the next backup of the same
// database can tell how far it is. A database is known by its server and
// its path there. A file under that name that is not a regular file of this
// user's (a link, a pipe) is no memory: it is not read, and a new file
// replaces it.
class BackupSizeMemory {
public:
    struct Size {
        std::uint64_t bytes = 0;
        // Lines of the backup's verbose output.
        std::uint64_t lines = 0;
    };

    static std::optional<Size> recall(const std::string& server, const std::string& database);
    // Never throws: a size that cannot be written is only a hint lost.
    static void remember(const std::string& server, const std::string& database,
                         Size size) noexcept;
};
