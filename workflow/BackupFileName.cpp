/*
 * Tells compressed backups from plain ones, either by the extension, which both name checks take
 * from one helper, or by the file's first four bytes.
 */
#include "BackupFileName.h"

#include "Exception.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <zstd.h>

namespace {

bool isSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/' || c == ':';
#else
    return c == '/';
#endif
}

// Only A to Z are folded: the names are compared as the user typed them.
std::string asciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    return text;
}

} // namespace

namespace BackupFileName {

std::string extension(const std::string& path) {
    const auto dot = path.rfind('.');
    if (dot == std::string::npos)
        return {};
    // In "dir.d/base" the last full stop belongs to the folder, so there is no extension.
    if (std::any_of(path.begin() + static_cast<std::ptrdiff_t>(dot), path.end(), isSeparator))
        return {};
    return path.substr(dot);
}

bool isCompressedTarget(const std::string& target) {
    const std::string kind = extension(target);
    // Compared as typed: a target "x.GBZ" throws, while a source of that name counts as
    // compressed.
    if (kind != ".gbz" && kind != ".gbk")
        throw Exception("Le fichier à créer doit être de type gbz ou gbk");
    return kind == ".gbz";
}

bool startsAsZstd(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    unsigned char start[4] = {};
    if (!file.read(reinterpret_cast<char*>(start), sizeof start))
        return false;
    // Lowest byte first: 28 B5 2F FD gives 0xFD2FB528. The cast keeps a high last byte from
    // overflowing int.
    const std::uint32_t magic =
        start[0] | start[1] << 8 | start[2] << 16 | static_cast<std::uint32_t>(start[3]) << 24;
    return magic == ZSTD_MAGICNUMBER ||
           (magic & ZSTD_MAGIC_SKIPPABLE_MASK) == ZSTD_MAGIC_SKIPPABLE_START;
}

bool isCompressedSource(const std::string& source) {
    return asciiLower(extension(source)) == ".gbz";
}

} // namespace BackupFileName
