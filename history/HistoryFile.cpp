#include "history/HistoryFile.h"

#include "files/FileDescriptor.h"
#include "files/ScratchFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// How much is read at a time when looking back for a line's start.
constexpr std::size_t lookBack = std::size_t(16) << 10;

[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// What no errno says: the name holds neither a file nor a folder (a pipe,
// a device).
class HistoryCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "history"; }
    std::string message(int) const override { return "Not a regular file"; }
};

// Anything but a regular file is refused before it is read or locked: a
// pipe would hold its reader until a writer came.
void refuseOther(const FileDescriptor& file, const std::string& path) {
    static const HistoryCategory category;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        fail(path);
    if (S_ISDIR(info.st_mode))
        throw std::system_error(std::make_error_code(std::errc::is_a_directory), path);
    if (!S_ISREG(info.st_mode))
        throw std::system_error(std::error_code(1, category), path);
}

void makeFolderOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty() || std::filesystem::is_directory(folder))
        return;
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

// The file at `path`, open for appending and locked; when another writer
// replaced it while this one waited for the lock, the new file. Opened
// without waiting, as lines() does.
FileDescriptor openLocked(const std::string& path) {
    for (;;) {
        FileDescriptor file(::open(
            path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
        if (file.get() < 0)
            fail(path);
        refuseOther(file, path);
        while (::flock(file.get(), LOCK_EX) != 0)
            if (errno != EINTR)
                fail(path);
        struct stat opened {};
        struct stat named {};
        if (::fstat(file.get(), &opened) != 0)
            fail(path);
        if (::stat(path.c_str(), &named) == 0 && named.st_ino == opened.st_ino &&
            named.st_dev == opened.st_dev)
            return file;
    }
}

// `size` bytes of the file from `offset`; fewer when it is shorter.
std::string readRange(const FileDescriptor& file, std::size_t offset, std::size_t size) {
    std::string text(size, '\0');
    // Appends go to the end whatever the offset: reading may move it.
    if (::lseek(file.get(), static_cast<off_t>(offset), SEEK_SET) < 0)
        fail("lseek");
    text.resize(file.readFull(text.data(), size));
    return text;
}

// Where the line that holds the byte before `end` starts: just past the
// last line end before `end`, 0 when there is none. Read backwards a piece
// at a time: the file may be far larger than its lines.
std::size_t lineStart(const FileDescriptor& file, std::size_t end) {
    while (end > 0) {
        const std::size_t from = end > lookBack ? end - lookBack : 0;
        const std::size_t found = readRange(file, from, end - from).rfind('\n');
        if (found != std::string::npos)
            return from + found + 1;
        end = from;
    }
    return 0;
}

// The whole lines that start in the last `limit` of the file's first `size`
// bytes: what is read stays within the limit, however large the file.
std::string newestLines(const FileDescriptor& file, std::size_t size, std::size_t limit) {
    if (size <= limit)
        return readRange(file, 0, size);
    // From the byte before, which tells whether a line starts with the first.
    std::string text = readRange(file, size - limit - 1, limit + 1);
    const std::size_t end = text.find('\n');
    text.erase(0, end == std::string::npos ? text.size() : end + 1);
    return text;
}

// Cuts a last line that has no end, which a failed write left.
std::size_t dropCutLine(const FileDescriptor& file, std::size_t size) {
    const std::size_t whole = lineStart(file, size);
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
    // The newest lines that hold less than half the bound, however far past
    // it the file grew, and the newest of all whatever its length, then the
    // new one: the file that takes this one's place, under its lock.
    const std::size_t newest = size - lineStart(file, size - 1);
    const std::size_t room = std::max(bound_ / 2, std::size_t(1)) - 1;
    const std::string kept = newestLines(file, size, std::max(room, newest)) + line;
    ScratchFile rotated(path_, ScratchFile::Durability::Flushed);
    rotated.file().writeAll(kept.data(), kept.size());
    rotated.commit();
}

std::vector<std::string> HistoryFile::lines() const {
    const FileDescriptor file(
        ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (file.get() < 0) {
        if (errno == ENOENT)
            return {};
        fail(path_);
    }
    refuseOther(file, path_);
    // The length now: an append under way after it is not half read.
    const std::string text = newestLines(file, file.size(), bound_);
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
