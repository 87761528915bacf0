#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a backup holds, as its backup run saw it: the plain backup's size and
// each table's records and share of the bytes, in the order the server wrote
// them. A .gbz written by this program carries it (GbzFormat), so that its
// restore can tell how far it is.
struct BackupContents {
    struct Table {
        std::string name;
        std::uint64_t records = 0;
        std::uint64_t bytes = 0;
        // Indexes on it, which a restore builds at its end.
        std::uint64_t indexes = 0;
        bool operator==(const Table&) const = default;
    };

    std::uint64_t backupBytes = 0;
    // Lines of the backup's verbose output, and indexes it wrote.
    std::uint64_t lines = 0;
    std::uint64_t indexes = 0;
    std::vector<Table> tables;

    bool operator==(const BackupContents&) const = default;
};
