/*
 * Recovers from the first bytes of a page-level backup what places it in its chain. read() tries
 * the layout of an increment first, then that of a copied database; both parsers check the size
 * before they read at fixed offsets, and give nothing when a field does not fit. readFile()
 * supplies the bytes from disk. clearBackupState() goes through the same parsing to be sure of a
 * level 0 before it changes two bytes of the file in place.
 */
#include "firebird/PageBackupHeader.h"

#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t guidSize = 16;
constexpr std::size_t incrementHeaderSize = 52;
constexpr std::size_t pageSizeOffset = 16;
constexpr std::size_t odsVersionOffset = 18;
constexpr std::size_t clumpletsEndOffset = 66;
constexpr unsigned char headerPageType = 1;
constexpr unsigned char backupGuidClumplet = 7;
constexpr std::size_t flagsOffset = 42;
// Ods::hdr_backup_mask: nbak_state_stalled (0x400) and nbak_state_merge (0x800).
constexpr std::uint32_t backupStateMask = 0xC00;

// Takes the bytes from the last to the first, so 00 20 gives 0x2000, which is 8192. The caller
// makes sure that offset + count lies within `bytes`; a count above 4 would overflow the result.
std::uint32_t littleEndian(std::string_view bytes, std::size_t offset, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = count; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

// Where the clumplets start, as the servers write the header page: byte 132
// in the on-disk structure 12 (Firebird 3.0), 128 in 13 (4.0). Nothing for a
// structure not known here.
std::optional<std::size_t> clumpletsStart(std::string_view start) {
    // The high bit marks a structure of Firebird's, not InterBase's.
    switch (littleEndian(start, odsVersionOffset, 2) & 0x7FFF) {
    case 12:
        return 132;
    case 13:
        return 128;
    default:
        return std::nullopt;
    }
}

// `digits` is a minimum width. The longest result, eight digits and the terminating zero, just
// fills the buffer.
std::string hex(std::uint32_t value, int digits) {
    char text[9];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// A power of two has a single bit set, so it shares none with the number below it: 8192 & 8191 is
// 0, while 6000 & 5999 is not.
bool isPageSize(std::uint32_t size) {
    return size >= 1024 && size <= 65536 && (size & (size - 1)) == 0;
}

std::optional<PageBackupHeader> increment(std::string_view start, PageBackupHeader::GuidForm form) {
    if (start.size() < incrementHeaderSize || start.substr(0, 4) != "NBAK")
        return std::nullopt;
    PageBackupHeader header;
    header.level = littleEndian(start, 6, 2);
    header.guid = PageBackupHeader::guidText(start.substr(8, guidSize), form);
    header.previousGuid = PageBackupHeader::guidText(start.substr(24, guidSize), form);
    header.pageSize = littleEndian(start, 40, 4);
    header.scn = littleEndian(start, 44, 4);
    // Level 0 has the other layout, so an increment that claims it is refused.
    if (header.level == 0 || !isPageSize(header.pageSize))
        return std::nullopt;
    return header;
}

std::optional<PageBackupHeader> copyOfDatabase(std::string_view start,
                                               PageBackupHeader::GuidForm form) {
    // The two bytes at 66 are the furthest fixed field read here, so 68 bytes cover them all.
    if (start.size() < clumpletsEndOffset + 2 ||
        static_cast<unsigned char>(start[0]) != headerPageType)
        return std::nullopt;
    PageBackupHeader header;
    header.pageSize = littleEndian(start, pageSizeOffset, 2);
    const std::size_t end = littleEndian(start, clumpletsEndOffset, 2);
    const std::optional<std::size_t> first = clumpletsStart(start);
    // `end` bounds the walk below, so it must lie within the page and within the bytes at hand.
    if (!first || !isPageSize(header.pageSize) || end > header.pageSize || end > start.size())
        return std::nullopt;
    // A clumplet is a type byte, a length byte and its data. A GUID clumplet at 132 has its 16
    // bytes from 134 on, and the next clumplet starts at 150.
    for (std::size_t at = *first; at + 2 <= end;) {
        const auto type = static_cast<unsigned char>(start[at]);
        const std::size_t length = static_cast<unsigned char>(start[at + 1]);
        // Type 0 ends the list, and a clumplet that would run past `end` is not read.
        if (type == 0 || at + 2 + length > end)
            break;
        if (type == backupGuidClumplet && length == guidSize)
            header.guid = PageBackupHeader::guidText(start.substr(at + 2, guidSize), form);
        at += 2 + length;
    }
    if (header.guid.empty())
        return std::nullopt;
    return header;
}

} // namespace

std::optional<PageBackupHeader> PageBackupHeader::read(std::string_view start, GuidForm form) {
    if (auto header = increment(start, form))
        return header;
    return copyOfDatabase(start, form);
}

std::optional<PageBackupHeader> PageBackupHeader::readFile(const std::string& path, GuidForm form) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> start(startSize);
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    // gcount() is what was really read: a short file gives a shorter view and one that cannot be
    // opened an empty view, for which read() returns nothing.
    return read({start.data(), static_cast<std::size_t>(file.gcount())}, form);
}

bool PageBackupHeader::clearBackupState(const std::string& path) {
    // Either form would do, since only the level is looked at.
    const auto header = readFile(path, GuidForm::EightNumbers);
    if (!header || header->level != 0)
        return false;
    const int file = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (file < 0)
        return false;
    unsigned char flags[2];
    bool done = ::pread(file, flags, sizeof flags, flagsOffset) == sizeof flags;
    if (done) {
        // Drops bits 10 and 11 and keeps the others: 0x0402 becomes 0x0002.
        const std::uint32_t value = (flags[0] | flags[1] << 8) & ~backupStateMask;
        flags[0] = static_cast<unsigned char>(value & 0xFF);
        flags[1] = static_cast<unsigned char>(value >> 8);
        done = ::pwrite(file, flags, sizeof flags, flagsOffset) == sizeof flags;
    }
    // close() comes first in the condition so that the file is closed even after a failed read or
    // write; its own failure counts as well.
    return ::close(file) == 0 && done;
}

std::string PageBackupHeader::guidText(std::string_view bytes, GuidForm form) {
    std::string text = "{";
    if (form == GuidForm::Fields) {
        text += hex(littleEndian(bytes, 0, 4), 8) + '-' + hex(littleEndian(bytes, 4, 2), 4) + '-' +
                hex(littleEndian(bytes, 6, 2), 4) + '-';
        // The last eight bytes are written one by one in file order, with a dash after the first
        // two.
        for (std::size_t i = 8; i < guidSize; ++i)
            text += (i == 10 ? "-" : "") + hex(static_cast<unsigned char>(bytes[i]), 2);
        return text + "}";
    }
    // Groups of 2, 1, 1, 1 and 3 of the numbers.
    for (std::size_t i = 0; i < 8; ++i)
        text += (i >= 2 && i <= 5 ? "-" : "") + hex(littleEndian(bytes, 2 * i, 2), 4);
    return text + "}";
}

PageBackupHeader::GuidForm PageBackupHeader::guidFormOf(std::string_view serverVersion) {
    // In "LI-V4.0.5.3140" the number starts after "-V" and parsing stops at the dot, giving 4.
    // Without "-V" or a digit behind it, major stays 0 and the eight-number form is chosen.
    const std::size_t at = serverVersion.find("-V");
    int major = 0;
    if (at != std::string_view::npos)
        std::from_chars(serverVersion.data() + at + 2, serverVersion.data() + serverVersion.size(),
                        major);
    return major >= 4 ? GuidForm::Fields : GuidForm::EightNumbers;
}
