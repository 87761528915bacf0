/*
 * Delegates to SmallFile with its default size bound and ownerOnly set.
 */
#include "files/PrivateFile.h"

#include "files/SmallFile.h"

std::string PrivateFile::read(const std::string& path, const std::string& file) {
    return SmallFile::read(path, file, {.ownerOnly = true});
}
