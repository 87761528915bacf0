#include "TemporaryFile.h"

#include "FolderPart.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file name may have 255 bytes; a temporary one ends in a random part of
// 12 characters and ".tmp".
constexpr std::size_t nameMax = 255;
constexpr std::size_t randomLength = 12;
constexpr std::string_view temporaryExtension = ".tmp";

// The start of a temporary name: a full stop, the target's name and a full
// stop; a random part and ".tmp" follow. The target's name is cut so that the
// whole stays within the 255 bytes a file name may have, at a character
// boundary of its UTF-8 text.
std::string temporaryPrefix(const std::string& name) {
    constexpr std::size_t kept = nameMax - 2 - randomLength - temporaryExtension.size();
    std::size_t cut = std::min(name.size(), kept);
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return "." + name.substr(0, cut) + ".";
}

std::string randomSuffix(std::mt19937_64& random) {
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (std::size_t i = 0; i < randomLength; ++i)
        suffix += digits[random() % (sizeof digits - 1)];
    return suffix;
}

// Creates the file under a fresh name beginning with `prefix`; sets `path`.
// Mode 0666 under the umask, as for any new file: the database server must be
// able to read a restored working file under its own account.
FileDescriptor createUnique(const std::string& prefix, std::string& path) {
    std::mt19937_64 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = prefix + randomSuffix(random) + std::string(temporaryExtension);
        FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file.get() >= 0)
            return file;
        if (errno != EEXIST)
            break;
    }
    const int error = errno;
    path.clear();
    throw std::system_error(error, std::generic_category(), "open " + prefix);
}

} // namespace

TemporaryFile::TemporaryFile(std::string target, Durability durability)
    : target_(std::move(target)), flushed_(durability == Durability::Flushed),
      file_(createUnique(folderPart(target_) + temporaryPrefix(nameOf(target_)), removal_.path)),
      writer_(file_, flushed_) {}

TemporaryFile::Removal::~Removal() {
    if (!path.empty())
        ::unlink(path.c_str());
}

void TemporaryFile::commit() {
    writer_.finish();
    if (flushed_)
        file_.sync();
    file_.close();
    if (std::rename(removal_.path.c_str(), target_.c_str()) != 0)
        throw std::system_error(errno, std::generic_category(), "rename " + removal_.path);
    removal_.path.clear();
    if (flushed_)
        syncFolder(folderPart(target_));
}
