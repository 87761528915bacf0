#include "files/ScratchFile.h"

#include "files/FolderPart.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name of a scratch file tells which process made it:
//
//   .<target's name>.saverestore-<pid>-<start>-<host>-<random>.tmp
//
// <start> is when that process started, in clock ticks since boot, so that a
// later process under the same pid is not taken for it. <host> sums up this
// machine and its process numbering (machine id, host name, pid namespace):
// a process of another machine that writes into a shared folder has a pid
// that means nothing here. A scratch file whose process is gone was left by
// a run that was killed; the next scratch file made in its folder removes it.
constexpr std::string_view marker = ".saverestore-";
constexpr std::string_view temporaryExtension = ".tmp";
constexpr std::size_t hostLength = 8;
constexpr std::size_t randomLength = 12;
// A file name may have 255 bytes.
constexpr std::size_t nameMax = 255;

// The process that made a scratch file, as its name gives it.
struct Maker {
    std::uint64_t pid = 0;
    std::uint64_t start = 0;
    std::string host;
};

// The start of a small file such as those of /proc; nothing when it cannot
// be read, `error` then saying why.
std::optional<std::string> readSmallFile(const char* path, int& error) {
    const FileDescriptor file(::open(path, O_RDONLY | O_CLOEXEC));
    error = errno;
    if (file.get() < 0)
        return std::nullopt;
    std::string text(4096, '\0');
    std::size_t size = 0;
    while (size < text.size()) {
        const ssize_t count = ::read(file.get(), text.data() + size, text.size() - size);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return std::nullopt;
        }
        size += static_cast<std::size_t>(count);
    }
    error = 0;
    text.resize(size);
    return text;
}

bool isNumber(std::string_view text, std::uint64_t& value) {
    if (text.empty() || (text.size() > 1 && text.front() == '0'))
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// The pid and the start of a process, from its /proc/<pid>/stat:
// "<pid> (<command>) <state> <ppid> ...", the start in clock ticks since boot
// being field 22. The command may hold blanks and parentheses: the fields
// after it follow its last ')'.
std::optional<Maker> parseStat(std::string_view text) {
    Maker maker;
    const auto open = text.find(" (");
    const auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open ||
        !isNumber(text.substr(0, open), maker.pid))
        return std::nullopt;
    std::string_view rest = text.substr(close + 1);
    for (int field = 3; field <= 22; ++field) {
        rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
        const auto end = std::min(rest.find(' '), rest.size());
        if (field == 22)
            return isNumber(rest.substr(0, end), maker.start) ? std::optional(maker) : std::nullopt;
        rest.remove_prefix(end);
    }
    return std::nullopt;
}

// This machine and its process numbering, summed up in hostLength hex digits.
std::string hostToken() {
    int error = 0;
    std::string text = readSmallFile("/etc/machine-id", error).value_or(std::string());
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) == 0)
        text += name;
    text += '\n';
    char pidNamespace[64] = {};
    if (::readlink("/proc/self/ns/pid", pidNamespace, sizeof pidNamespace - 1) > 0)
        text += pidNamespace;
    // FNV-1a.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char byte : text) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    char digits[2 * sizeof hash + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(digits, hostLength);
}

// This process; nothing when /proc does not say when it started. Its pid is
// the one /proc gives, which the processes that look for it there use too.
// Taken anew for each file: a child made by fork is another process.
std::optional<Maker> thisProcess() {
    int error = 0;
    const auto stat = readSmallFile("/proc/self/stat", error);
    if (!stat)
        return std::nullopt;
    auto self = parseStat(*stat);
    if (self)
        self->host = hostToken();
    return self;
}

// The process that made the scratch file `name`, when it is one of this
// program's with a name that says so.
std::optional<Maker> makerOf(std::string_view name) {
    if (name.size() < 2 || name.front() != '.' || !name.ends_with(temporaryExtension))
        return std::nullopt;
    name.remove_suffix(temporaryExtension.size());
    const auto at = name.rfind(marker);
    if (at == std::string_view::npos || at == 0)
        return std::nullopt;
    std::string_view fields = name.substr(at + marker.size());
    std::string_view parts[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const auto dash = i < 3 ? fields.find('-') : fields.size();
        if (dash == std::string_view::npos)
            return std::nullopt;
        parts[i] = fields.substr(0, dash);
        fields.remove_prefix(std::min(dash + 1, fields.size()));
    }
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    const auto base36 = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); };
    Maker maker;
    if (!isNumber(parts[0], maker.pid) || !isNumber(parts[1], maker.start) ||
        parts[2].size() != hostLength || !std::all_of(parts[2].begin(), parts[2].end(), hex) ||
        parts[3].size() != randomLength || !std::all_of(parts[3].begin(), parts[3].end(), base36))
        return std::nullopt;
    maker.host = parts[2];
    return maker;
}

enum class Presence { Alive, Gone, Unknown };

// Whether the process that made a scratch file still runs. A pid that /proc
// does not know is gone; one that started at another time is another
// process. When /proc cannot tell, the process may be alive.
Presence presenceOf(const Maker& maker) {
    const std::string path = "/proc/" + std::to_string(maker.pid) + "/stat";
    int error = 0;
    const auto text = readSmallFile(path.c_str(), error);
    if (!text)
        return error == ENOENT || error == ESRCH ? Presence::Gone : Presence::Unknown;
    const auto now = parseStat(*text);
    if (!now || now->pid != maker.pid)
        return Presence::Unknown;
    return now->start == maker.start ? Presence::Alive : Presence::Gone;
}

// Removes the scratch files of this program in `folder` whose process was
// of this machine and is gone: what killed runs left. Only regular files of
// this user: another user's, a live run's, an older name, any other file
// stays. Nothing that fails here stops the new file.
void removeLeftovers(const std::string& folder, const Maker& self) noexcept {
    try {
        DIR* const directory = ::opendir(folder.empty() ? "." : folder.c_str());
        if (directory == nullptr)
            return;
        const int fd = ::dirfd(directory);
        while (const dirent* entry = ::readdir(directory)) {
            const auto maker = makerOf(entry->d_name);
            if (!maker || maker->host != self.host || presenceOf(*maker) != Presence::Gone)
                continue;
            struct stat info {};
            if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
                ::unlinkat(fd, entry->d_name, 0);
        }
        ::closedir(directory);
    } catch (...) {
    }
}

// The start of the scratch file's name, with its folder; a random part and
// ".tmp" follow. The target's name is cut so that the whole stays within the
// 255 bytes a file name may have, at a character boundary of its UTF-8 text.
// Without a process to name, the name is one that no run takes for a
// leftover of its own.
std::string temporaryPrefix(const std::string& target, const std::optional<Maker>& self) {
    const std::string tail = self ? std::string(marker) + std::to_string(self->pid) + "-" +
                                        std::to_string(self->start) + "-" + self->host + "-"
                                  : std::string(".");
    const std::size_t kept = nameMax - 1 - tail.size() - randomLength - temporaryExtension.size();
    const std::string name = nameOf(target);
    std::size_t cut = std::min(name.size(), kept);
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return folderPart(target) + "." + name.substr(0, cut) + tail;
}

std::string randomSuffix(std::mt19937_64& random) {
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (std::size_t i = 0; i < randomLength; ++i)
        suffix += digits[random() % (sizeof digits - 1)];
    return suffix;
}

// A scratch file name beginning with `prefix`, with a random part of its own.
std::string freshName(const std::string& prefix, std::mt19937_64& random) {
    return prefix + randomSuffix(random) + std::string(temporaryExtension);
}

// Whether `folder` hands its group to the files made in it.
bool handsItsGroup(const std::string& folder) {
    struct stat info {};
    return ::stat(folder.empty() ? "." : folder.c_str(), &info) == 0 && (info.st_mode & S_ISGID);
}

// The mode a new file of `readers` is created with, under the umask.
mode_t creationMode(ScratchFile::Readers readers, const std::string& folder) {
    if (readers == ScratchFile::Readers::Group || handsItsGroup(folder))
        return 0640;
    return 0600;
}

// Creates the file under a fresh name beginning with `prefix`, with `mode`
// under the umask; sets `path`. A name already taken, even by a link, is
// never opened: O_EXCL.
FileDescriptor openFresh(const std::string& prefix, std::string& path, mode_t mode) {
    std::mt19937_64 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = freshName(prefix, random);
        FileDescriptor file(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (file.get() >= 0)
            return file;
        if (errno != EEXIST)
            break;
    }
    const int error = errno;
    path.clear();
    throw std::system_error(error, std::generic_category(), "open " + prefix);
}

// Creates the file for `readers` under a fresh name beginning with `prefix`;
// sets `path`.
FileDescriptor createUnique(const std::string& prefix, std::string& path,
                            ScratchFile::Readers readers) {
    const mode_t mode = creationMode(readers, folderPart(prefix));
    FileDescriptor file = openFresh(prefix, path, mode);
    // The server's account reads it through the group class, which a umask
    // such as 077 would have closed.
    if (readers == ScratchFile::Readers::Group && ::fchmod(file.get(), mode) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        path.clear();
        throw std::system_error(error, std::generic_category(), "chmod " + prefix);
    }
    return file;
}

// The start of the scratch file names for `target`. The leftovers of killed
// runs go first, so that their room on the disk is there for the new file.
std::string prepareScratch(const std::string& target) {
    const std::optional<Maker> self = thisProcess();
    if (self)
        removeLeftovers(folderPart(target), *self);
    return temporaryPrefix(target, self);
}

} // namespace

ScratchFile::ScratchFile(std::string target, Durability durability, Readers readers)
    : target_(std::move(target)), flushed_(durability == Durability::Flushed),
      prefix_(prepareScratch(target_)), file_(createUnique(prefix_, path_, readers)) {}

ScratchFile::~ScratchFile() {
    if (!path_.empty())
        ::unlink(path_.c_str());
}

void ScratchFile::rename() {
    // A name taken by another file would need 12 equal random characters.
    std::mt19937_64 random(std::random_device{}());
    const std::string fresh = freshName(prefix_, random);
    if (std::rename(path_.c_str(), fresh.c_str()) != 0)
        throw std::system_error(errno, std::generic_category(), "rename " + path_);
    path_ = fresh;
}

void ScratchFile::commit() {
    if (file_.get() >= 0) {
        if (flushed_)
            file_.sync();
        file_.close();
    }
    if (std::rename(path_.c_str(), target_.c_str()) != 0)
        throw std::system_error(errno, std::generic_category(), "rename " + path_);
    path_.clear();
    if (flushed_)
        syncFolder(folderPart(target_));
}
