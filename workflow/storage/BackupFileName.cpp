/*
 * Sorts backup names by their ending, and lets the first bytes of a restore source overrule its
 * name. Targets are matched exactly as typed, while sources and page-level backups are matched
 * after folding A to Z.
 */
#include "workflow/storage/BackupFileName.h"

#include "exceptions/Exception.h"
#include "firebird/BackupHeader.h"
#include "workflow/storage/GbzFormat.h"

#include <algorithm>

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
    // A dot before a separator belongs to a folder: "/a.b/file" has no extension.
    if (std::any_of(path.begin() + static_cast<std::ptrdiff_t>(dot), path.end(), isSeparator))
        return {};
    return path.substr(dot);
}

bool isEncryptedTarget(const std::string& target) {
    return extension(target) == ".age";
}

bool isCompressedTarget(const std::string& target) {
    // Takes the four characters of ".age" off first, so "x.gbz.age" is judged by ".gbz"; a bare
    // "x.age" leaves "x" and throws.
    const std::string kind =
        extension(isEncryptedTarget(target) ? target.substr(0, target.size() - 4) : target);
    if (kind != ".gbz" && kind != ".gbk")
        throw Exception("Le fichier à créer doit être de type gbz ou gbk");
    return kind == ".gbz";
}

bool isCompressedSource(const std::string& source) {
    return asciiLower(extension(source)) == ".gbz";
}

bool isPageBackup(const std::string& name) {
    return asciiLower(extension(name)) == ".nbz";
}

bool readsAsCompressed(std::string_view start, const std::string& source) {
    if (GbzFormat::startsAsZstd(start))
        return true;
    // A page size found in the start means plain data, even under a ".gbz" name.
    if (BackupHeader::pageSizeIn(start))
        return false;
    return isCompressedSource(source);
}

} // namespace BackupFileName
