/*
 * Turns a backup's counts into lines of text for the trailing frame and reads them back. text()
 * and parse() are the two halves of one format and must change together. The contentsOf() forms
 * differ only in how the frame's text is fetched; they all end in parse(), which refuses a text as
 * a whole rather than return part of it.
 */
#include "workflow/storage/GbzFormat.h"

#include <sstream>
#include <zstd.h>

namespace {

constexpr char heading[] = "saverestore contents 1";
constexpr std::uint64_t largestIndexCount = 1'000'000;

std::string text(const BackupContents& contents) {
    std::ostringstream out;
    out << heading << '\n'
        << "backup " << contents.backupBytes << '\n'
        << "lines " << contents.lines << '\n'
        << "indexes " << contents.indexes << '\n';
    // The name comes last, so it may hold spaces: "table 120 4096 2 ORDER LINES" is three numbers,
    // then the name.
    for (const auto& table : contents.tables)
        out << "table " << table.records << ' ' << table.bytes << ' ' << table.indexes << ' '
            << table.name << '\n';
    return out.str();
}

std::optional<BackupContents> parse(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != heading)
        return std::nullopt;
    BackupContents contents;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string word;
        fields >> word;
        if (word == "backup") {
            fields >> contents.backupBytes;
        } else if (word == "lines") {
            fields >> contents.lines;
        } else if (word == "indexes") {
            fields >> contents.indexes;
        } else if (word == "table") {
            BackupContents::Table table;
            fields >> table.records >> table.bytes >> table.indexes;
            // Takes the one space before the name, so that getline() starts on its first
            // character.
            fields.get();
            std::getline(fields, table.name);
            contents.tables.push_back(table);
        }
        // A missing number or an empty name fails here; a line with an unknown first word passes
        // and is ignored.
        if (fields.fail())
            return std::nullopt;
    }
    // Counts that do not add up are not ours; each index costs memory later.
    std::uint64_t indexes = 0;
    for (const auto& table : contents.tables) {
        // Subtracting keeps the test from overflowing, as the sum never exceeds the limit: at
        // 999,990, a table of 11 indexes is refused since only 10 are left.
        if (table.indexes > largestIndexCount - indexes)
            return std::nullopt;
        indexes += table.indexes;
    }
    if (indexes != contents.indexes)
        return std::nullopt;
    return contents;
}

std::optional<BackupContents> parsed(const std::optional<std::string>& frameText) {
    if (!frameText)
        return std::nullopt;
    return parse(*frameText);
}

} // namespace

namespace GbzFormat {

bool startsAsZstd(std::string_view start) {
    if (start.size() < 4)
        return false;
    // Goes through unsigned char because a negative char would fill the upper bits. The bytes 28
    // B5 2F FD, lowest first, make 0xFD2FB528, the zstd magic number.
    const auto byte = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(start[i]));
    };
    const std::uint32_t magic = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    return magic == ZSTD_MAGICNUMBER ||
           (magic & ZSTD_MAGIC_SKIPPABLE_MASK) == ZSTD_MAGIC_SKIPPABLE_START;
}

std::vector<char> contentsFrame(const BackupContents& contents) {
    return TrailingFrame::make(text(contents));
}

std::optional<BackupContents> contentsOf(const std::string& path) {
    return parsed(TrailingFrame::textOf(path));
}

std::optional<BackupContents> contentsOf(const SourceStream& bytes) {
    return parsed(TrailingFrame::textOf(bytes));
}

std::optional<BackupContents> contentsOf(std::uint64_t size, const TrailingFrame::ReadAt& read) {
    return parsed(TrailingFrame::textOf(size, read));
}

} // namespace GbzFormat
