#include "history/HistoryFile.h"

#include "files/FileDescriptor.h"
#include "files/ScratchFile.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void makeFolderOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty() || std::filesystem::is_directory(folder))
        return;
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

// The file at `path`, open for appending and locked; when another writer
// replaced it while this one waited for the lock, the new file.
FileDescriptor openLocked(const std::string& path) {
    for (;;) {
        FileDescriptor file(
            ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (file.get() < 0)
            fail(path);
        while (::flock(file.get(), LOCK_EX) != 0)
            if (errno != EINTR)
                fail(path);
        struct stat opened {};
        struct stat named {};
        if (::fstat(file.get(), &opened) != 0)
            fail(path);
        if (!S_ISREG(opened.st_mode))
            throw std::system_error(std::make_error_code(std::errc::invalid_argument), path);
        if (::stat(path.c_str(), &named) == 0 && named.st_ino == opened.st_ino &&
            named.st_dev == opened.st_dev)
            return file;
    }
}

// The file's first `size` bytes; fewer when it is shorter.
std::string readAll(const FileDescriptor& file, std::size_t size) {
    std::string text(size, '\0');
    // Appends go to the end whatever the offset: reading may move it.
    if (::lseek(file.get(), 0, SEEK_SET) != 0)
        fail("lseek");
    text.resize(file.readFull(text.data(), size));
    return text;
}

// Cuts a last line that has no end, which a failed write left.
std::size_t dropCutLine(const FileDescriptor& file, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string text = readAll(file, size);
    const std::size_t end = text.rfind('\n');
    const std::size_t whole = end == std::string::npos ? 0 : end + 1;
    if (whole != size && ::ftruncate(file.get(), static_cast<off_t>(whole)) != 0)
        fail("ftruncate");
    return whole;
}

void writeLine(const FileDescriptor& file, const std::string& line) {
    // One call: under O_APPEND the line lands whole at the end, or not at all.
    const ssize_t written = ::write(file.get(), line.data(), line.size());
    if (written < 0)
        fail("write");
    if (static_cast<std::size_t>(written) != line.size())
        throw std::system_error(std::make_error_code(std::errc::no_space_on_device), "write");
}

} // namespace

HistoryFile::HistoryFile(std::string path, std::size_t bound)
    : path_(std::move(path)), bound_(bound) {}

void HistoryFile::append(const std::string& line) const {
    makeFolderOf(path_);
    const FileDescriptor file = openLocked(path_);
    const std::size_t size = dropCutLine(file, file.size());
    if (size + line.size() <= bound_ || size == 0) {
        writeLine(file, line);
        return;
    }
    // The newest half, from the first line that starts past the middle, and
    // the new line: the file that takes this one's place, under its lock.
    const std::string text = readAll(file, size);
    const std::size_t cut = text.find('\n', size / 2);
    ScratchFile rotated(path_, ScratchFile::Durability::Flushed);
    const std::string kept = text.substr(cut == std::string::npos ? size : cut + 1) + line;
    rotated.file().writeAll(kept.data(), kept.size());
    rotated.commit();
}

std::vector<std::string> HistoryFile::lines() const {
    const FileDescriptor file(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (file.get() < 0) {
        if (errno == ENOENT)
            return {};
        fail(path_);
    }
    // The length now: an append under way after it is not half read.
    const std::string text = readAll(file, file.size());
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void HistoryFile::whileLocked(const std::function<void()>& action) const {
    makeFolderOf(path_);
    const FileDescriptor file = openLocked(path_);
    action();
}
