#include "files/ScratchFile.h"

#include "files/FolderPart.h"
#include "files/WindowsFiles.h"

#include <windows.h>

#include <algorithm>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

using WindowsFiles::lastError;
using WindowsFiles::widePath;

namespace {

// .<target's name>.saverestore-<pid>-<random>.tmp, beside the target. Windows
// has no /proc to tell a killed run's file from a live one: the leftovers of
// killed runs stay, under names that say which program left them.
constexpr std::string_view marker = ".saverestore-";
constexpr std::string_view temporaryExtension = ".tmp";
constexpr std::size_t randomLength = 12;
// Of the 255 UTF-16 units a name may have, what the target's name keeps; a
// UTF-8 byte is at most one unit.
constexpr std::size_t keptName = 180;

std::string temporaryPrefix(const std::string& target) {
    const std::string folder = folderPart(target);
    const std::string name = target.substr(folder.size());
    std::size_t cut = std::min(name.size(), keptName);
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return folder + "." + name.substr(0, cut) + std::string(marker) +
           std::to_string(GetCurrentProcessId()) + "-";
}

std::string freshName(const std::string& prefix, std::mt19937_64& random) {
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = prefix;
    for (std::size_t i = 0; i < randomLength; ++i)
        name += digits[random() % (sizeof digits - 1)];
    return name + std::string(temporaryExtension);
}

// Creates the file under a fresh name beginning with `prefix`; sets `path`.
// Others may read it; a rename may move it while it is open.
FileDescriptor createUnique(const std::string& prefix, std::string& path) {
    std::mt19937_64 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = freshName(prefix, random);
        const HANDLE handle =
            CreateFileW(widePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE)
            return FileDescriptor(handle);
        if (GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    const std::system_error error = lastError("open " + prefix);
    path.clear();
    throw error;
}

} // namespace

// Windows files take the rights their folder hands them: `readers` is for
// Linux.
ScratchFile::ScratchFile(std::string target, Durability durability, Readers /*readers*/)
    : target_(std::move(target)), flushed_(durability == Durability::Flushed),
      prefix_(temporaryPrefix(target_)), file_(createUnique(prefix_, path_)) {}

ScratchFile::~ScratchFile() {
    if (path_.empty())
        return;
    // A file still open here is only removed once closed.
    file_ = FileDescriptor();
    try {
        DeleteFileW(widePath(path_).c_str());
    } catch (...) {
    }
}

void ScratchFile::rename() {
    std::mt19937_64 random(std::random_device{}());
    const std::string fresh = freshName(prefix_, random);
    if (!MoveFileExW(widePath(path_).c_str(), widePath(fresh).c_str(), 0))
        throw lastError("rename " + path_);
    path_ = fresh;
}

void ScratchFile::commit() {
    if (file_.get() != noFile) {
        if (flushed_)
            file_.sync();
        file_.close();
    }
    // With write-through, MoveFileExW returns once the rename is on disk.
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | (flushed_ ? MOVEFILE_WRITE_THROUGH : 0);
    if (!MoveFileExW(widePath(path_).c_str(), widePath(target_).c_str(), flags))
        throw lastError("rename " + path_);
    path_.clear();
}
