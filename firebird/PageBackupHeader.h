#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The start of a file the server's page-level backup wrote, read without the
// server: what places it in its chain.
//
// A level 0 is a copy of the database: its header page holds the page size
// (bytes 16-17), the on-disk structure's version (bytes 18-19) and, among the
// clumplets from byte 132 (structure 12, Firebird 3.0) or 128 (13, Firebird
// 4.0) up to the offset at bytes 66-67, the backup's GUID (type 7, 16
// bytes). A level N opens with
// "NBAK", the format's version and the level (two bytes each), the
// backup's GUID and the previous level's, then the page size and the SCNs
// of both (four bytes each). Numbers low byte first.
struct PageBackupHeader {
    // How a server writes a GUID's 16 bytes as text: Firebird 3.0 as eight
    // numbers of two bytes, low byte first, 4.0 on as the usual fields (a
    // number of four bytes and two of two, low byte first, then the last
    // eight bytes in order).
    enum class GuidForm { EightNumbers, Fields };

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
    // such a file. The GUIDs are written in `form`, that of the server that
    // wrote the file.
    static std::optional<PageBackupHeader> read(std::string_view start, GuidForm form);
    // The same from the file at `path`.
    static std::optional<PageBackupHeader> readFile(const std::string& path, GuidForm form);
    // The GUID's text from its 16 bytes.
    static std::string guidText(std::string_view bytes, GuidForm form);
    // The form of the server that names itself `serverVersion`
    // ("LI-V4.0.5.3140"); that of 3.0 when it says nothing readable.
    static GuidForm guidFormOf(std::string_view serverVersion);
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
