#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The start of a file the server's page-level backup wrote, read without the
// server: what places it in its chain.
//
// A level 0 is a copy of the database: its header page holds the page size
// (bytes 16-17) and, among the clumplets from byte 132 up to the offset at
// bytes 66-67, the backup's GUID (type 7, 16 bytes). A level N opens with
// "NBAK", the format's version and the level (two bytes each), the
// backup's GUID and the previous level's, then the page size and the SCNs
// of both (four bytes each). Numbers low byte first.
struct PageBackupHeader {
    std::uint32_t level = 0;
    // As the server writes them in RDB$BACKUP_HISTORY:
    // "{F4507EA0-FA72-4758-EB8A-0B63C1720BEB}".
    std::string guid{};
    // Empty for a level 0.
    std::string previousGuid{};
    std::uint32_t pageSize = 0;
    // The database's change number when the backup was taken; 0 for a
    // level 0.
    std::uint32_t scn = 0;

    bool operator==(const PageBackupHeader&) const = default;

    // Nothing when `start` (at least the first page) is not the start of
    // such a file.
    static std::optional<PageBackupHeader> read(std::string_view start);
    // The same from the file at `path`.
    static std::optional<PageBackupHeader> readFile(const std::string& path);
    // The GUID's text from its 16 bytes, as the server writes it.
    static std::string guidText(std::string_view bytes);
    // Enough of a file's start for read().
    static constexpr std::size_t startSize = 64 * 1024;

    // Clears the backup state that a level 0 at `path` keeps in its header
    // (the flags at bytes 42-43: pages held by a backup, or merging), as the
    // server's restore does only at its end: a restore that fails half way
    // then leaves a database the server can open and drop, not one it looks
    // for a ".delta" file of. False when the file is no level 0 or cannot be
    // written.
    static bool clearBackupState(const std::string& path);
};
