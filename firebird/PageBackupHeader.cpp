#include "firebird/PageBackupHeader.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t guidSize = 16;
constexpr std::size_t incrementHeaderSize = 52;
constexpr std::size_t pageSizeOffset = 16;
constexpr std::size_t clumpletsEndOffset = 66;
constexpr std::size_t clumpletsStart = 132;
constexpr unsigned char headerPageType = 1;
constexpr unsigned char backupGuidClumplet = 7;
constexpr std::size_t flagsOffset = 42;
// Ods::hdr_backup_mask: nbak_state_stalled (0x400) and nbak_state_merge (0x800).
constexpr std::uint32_t backupStateMask = 0xC00;

std::uint32_t littleEndian(std::string_view bytes, std::size_t offset, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = count; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

bool isPageSize(std::uint32_t size) {
    return size >= 1024 && size <= 65536 && (size & (size - 1)) == 0;
}

std::optional<PageBackupHeader> increment(std::string_view start) {
    if (start.size() < incrementHeaderSize || start.substr(0, 4) != "NBAK")
        return std::nullopt;
    PageBackupHeader header;
    header.level = littleEndian(start, 6, 2);
    header.guid = PageBackupHeader::guidText(start.substr(8, guidSize));
    header.previousGuid = PageBackupHeader::guidText(start.substr(24, guidSize));
    header.pageSize = littleEndian(start, 40, 4);
    header.scn = littleEndian(start, 44, 4);
    if (header.level == 0 || !isPageSize(header.pageSize))
        return std::nullopt;
    return header;
}

std::optional<PageBackupHeader> copyOfDatabase(std::string_view start) {
    if (start.size() < clumpletsStart || static_cast<unsigned char>(start[0]) != headerPageType)
        return std::nullopt;
    PageBackupHeader header;
    header.pageSize = littleEndian(start, pageSizeOffset, 2);
    const std::size_t end = littleEndian(start, clumpletsEndOffset, 2);
    if (!isPageSize(header.pageSize) || end > header.pageSize || end > start.size())
        return std::nullopt;
    for (std::size_t at = clumpletsStart; at + 2 <= end;) {
        const auto type = static_cast<unsigned char>(start[at]);
        const std::size_t length = static_cast<unsigned char>(start[at + 1]);
        if (type == 0 || at + 2 + length > end)
            break;
        if (type == backupGuidClumplet && length == guidSize)
            header.guid = PageBackupHeader::guidText(start.substr(at + 2, guidSize));
        at += 2 + length;
    }
    if (header.guid.empty())
        return std::nullopt;
    return header;
}

} // namespace

std::optional<PageBackupHeader> PageBackupHeader::read(std::string_view start) {
    if (auto header = increment(start))
        return header;
    return copyOfDatabase(start);
}

std::optional<PageBackupHeader> PageBackupHeader::readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> start(startSize);
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    return read({start.data(), static_cast<std::size_t>(file.gcount())});
}

bool PageBackupHeader::clearBackupState(const std::string& path) {
    const auto header = readFile(path);
    if (!header || header->level != 0)
        return false;
    const int file = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (file < 0)
        return false;
    unsigned char flags[2];
    bool done = ::pread(file, flags, sizeof flags, flagsOffset) == sizeof flags;
    if (done) {
        const std::uint32_t value = (flags[0] | flags[1] << 8) & ~backupStateMask;
        flags[0] = static_cast<unsigned char>(value & 0xFF);
        flags[1] = static_cast<unsigned char>(value >> 8);
        done = ::pwrite(file, flags, sizeof flags, flagsOffset) == sizeof flags;
    }
    return ::close(file) == 0 && done;
}

std::string PageBackupHeader::guidText(std::string_view bytes) {
    // Eight numbers of two bytes, low byte first: 2, 1, 1, 1 and 3 of them.
    std::string text = "{";
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == 2 || i == 3 || i == 4 || i == 5)
            text += '-';
        char hex[5];
        std::snprintf(hex, sizeof hex, "%04X", littleEndian(bytes, 2 * i, 2));
        text += hex;
    }
    return text + "}";
}
