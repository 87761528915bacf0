#pragma once

#include "files/FileDescriptor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a backup holds, as its backup run saw it: the plain backup's size and
// each table's records and share of the bytes, in the order the server wrote
// them. A .gbz written by this program carries it after its zstd frame, in a
// skippable frame (which zstd skips), so that its restore can tell how far
// it is.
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

    // The skippable frame to append to a .gbz.
    std::vector<char> toFrame() const;
    // The frame at the end of the file at `path`; nothing when the file
    // carries none (a .gbk, a .gbz of the zstd command line) or a damaged one,
    // or is no regular file (a pipe has no end to read first).
    static std::optional<BackupContents> fromFile(const std::string& path);
    // The same of a regular file already open, read at given offsets: its
    // reading from the start is left as it was.
    static std::optional<BackupContents> fromOpenFile(const FileDescriptor& file);
};
