#pragma once

#include <cstdint>
#include <string>

// What places a page-level backup in its chain, kept in its ".nbz"
// (NbzFormat): the server's facts of the file (PageBackupHeader), the
// server's version (a chain restores only on the same major version), and
// which database it is of and when it was taken.
struct PageBackupFacts {
    std::uint32_t level = 0;
    std::string guid{};
    // The GUID of the level below, which this one builds on; empty for a
    // level 0.
    std::string previousGuid{};
    std::uint32_t scn = 0;
    std::uint32_t pageSize = 0;
    std::string serverVersion{};
    // The server and database as the backup named them.
    std::string server{};
    std::string database{};
    // Seconds since 1970 (UTC) when the backup was taken.
    std::int64_t time = 0;

    bool operator==(const PageBackupFacts&) const = default;
};
