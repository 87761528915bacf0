#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The start of a backup written by gbak, read without the server: the page
// size of the database it was made from. A restore asked for smaller pages
// fails on index keys that do not fit them, after the server has already
// removed the database it replaces.
//
// gbak's file is a series of records, each a type byte followed by
// attributes up to att_end (0); every attribute of the first records is its
// number, a one-byte length and that many bytes, numbers low byte first.
// The file opens with rec_burp (gbak's own attributes), then rec_physical_db,
// which holds att_page_size.
class BackupHeader {
public:
    // Nothing when the file cannot be read, or does not start as a backup
    // of gbak, or gives no page size of 1 KiB to 64 KiB.
    static std::optional<std::uint32_t> pageSize(const std::string& path);
    // The same from the first bytes of a backup.
    static std::optional<std::uint32_t> pageSizeIn(std::string_view start);
};
