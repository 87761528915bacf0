#include "workflow/storage/BackupFileName.h"

#include "exceptions/Exception.h"
#include "firebird/BackupHeader.h"

#include <algorithm>
#include <cstdint>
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
    if (std::any_of(path.begin() + static_cast<std::ptrdiff_t>(dot), path.end(), isSeparator))
        return {};
    return path.substr(dot);
}

bool isCompressedTarget(const std::string& target) {
    const std::string kind = extension(target);
    if (kind != ".gbz" && kind != ".gbk")
        throw Exception("Le fichier à créer doit être de type gbz ou gbk");
    return kind == ".gbz";
}

bool startsAsZstd(std::string_view start) {
    if (start.size() < 4)
        return false;
    const auto byte = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(start[i]));
    };
    const std::uint32_t magic = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    return magic == ZSTD_MAGICNUMBER ||
           (magic & ZSTD_MAGIC_SKIPPABLE_MASK) == ZSTD_MAGIC_SKIPPABLE_START;
}

bool isCompressedSource(const std::string& source) {
    return asciiLower(extension(source)) == ".gbz";
}

bool readsAsCompressed(std::string_view start, const std::string& source) {
    if (startsAsZstd(start))
        return true;
    if (BackupHeader::pageSizeIn(start))
        return false;
    return isCompressedSource(source);
}

} // namespace BackupFileName
