// The checked file copy of Linux.
#include "FonctionsUtilesPlatform.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace UtilsPlatform {

namespace {

// The scratch file a copy is written to, beside the target; its name stays
// short whatever the target's length.
std::filesystem::path ScratchPathFor(const std::filesystem::path& target) {
    static unsigned counter = 0;
    return target.parent_path() /
           (".saverestore-copy-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
}

// An open file descriptor, closed when it goes.
class FileHandle {
public:
    explicit FileHandle(int fd) noexcept : FFd(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (FFd >= 0)
            ::close(FFd);
    }

    bool IsOpen() const noexcept { return FFd >= 0; }
    int Get() const noexcept { return FFd; }
    // Closes now, for the failure that the destructor would hide.
    bool Close() noexcept { return ::close(std::exchange(FFd, -1)) == 0; }

private:
    int FFd;
};

std::error_code LastError() {
    return {errno, std::generic_category()};
}

// Writes a copy of `source` into the new file `scratch`, on disk when `flush`
// is set. The copy is a new file of the user's (0666 under the umask)
// whatever the source's mode, so that the server account can read a copy the
// user made of a private backup. The reason is the failing call's own: the
// copy of std::filesystem turns a short write on a full disk into EIO.
std::error_code WriteCopy(const std::filesystem::path& source, const std::filesystem::path& scratch,
                          bool flush) {
    const FileHandle input(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!input.IsOpen())
        return LastError();
    ::unlink(scratch.c_str()); // left by an earlier process of the same number
    FileHandle output(::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!output.IsOpen())
        return LastError();
    for (;;) {
        const ssize_t count = ::sendfile(output.Get(), input.Get(), nullptr, 1 << 30);
        if (count == 0)
            break;
        if (count < 0 && errno != EINTR)
            return LastError();
    }
    if ((flush && ::fsync(output.Get()) != 0) || !output.Close())
        return LastError();
    return {};
}

// Why `source` cannot be copied to `target` before anything is written.
std::error_code CopyRefusal(const std::filesystem::path& source,
                            const std::filesystem::path& target, bool overwrite) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(source, error);
    if (error)
        return error;
    if (fs::is_directory(status))
        return std::make_error_code(std::errc::is_a_directory);
    if (!fs::is_regular_file(status))
        return std::make_error_code(std::errc::invalid_argument);
    // A copy onto itself is refused as std::filesystem::copy_file refuses it.
    if (fs::equivalent(source, target, error) ||
        (!overwrite && fs::exists(fs::symlink_status(target, error))))
        return std::make_error_code(std::errc::file_exists);
    return {};
}

// Copies through a scratch file that is renamed over the target only once it
// is complete, and on disk when `flush` is set, so a failed copy (a full disk)
// never leaves the target cut short or a partial new file.
std::error_code CopyThroughScratch(const std::string& source, const std::string& dest,
                                   bool overwrite, bool flush) {
    namespace fs = std::filesystem;
    const fs::path target(dest);
    if (const std::error_code refusal = CopyRefusal(source, target, overwrite))
        return refusal;

    const fs::path scratch = ScratchPathFor(target);
    std::error_code error = WriteCopy(source, scratch, flush);
    if (!error)
        fs::rename(scratch, target, error);
    if (error)
        ::unlink(scratch.c_str());
    return error;
}

} // namespace

// Why the copy failed; empty when it succeeded.
std::string CopyOneFile(const std::string& source, const std::string& dest, bool overwrite,
                        bool flush) {
    const std::error_code error = CopyThroughScratch(source, dest, overwrite, flush);
    return error ? error.message() : std::string();
}

} // namespace UtilsPlatform
