// The checked file copy of Linux, through the file layer's scratch file.
#include "utils/FonctionsUtilesPlatform.h"

#include "files/FileDescriptor.h"
#include "files/ScratchFile.h"

#include <cerrno>
#include <filesystem>
#include <sys/sendfile.h>
#include <system_error>

namespace UtilsPlatform {

namespace {

// Copies what is left of `input` into `output`. The reason of a failure is
// the failing call's own: the copy of std::filesystem turns a short write on
// a full disk into EIO.
void sendAll(const FileDescriptor& input, const FileDescriptor& output) {
    for (;;) {
        const ssize_t count = ::sendfile(output.get(), input.get(), nullptr, 1 << 30);
        if (count == 0)
            return;
        if (count < 0 && errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "sendfile");
    }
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
// is complete, and on disk when asked, so a failed copy (a full disk) never
// leaves the target cut short or a partial new file. The copy is a new file
// of the user's whatever the source's mode: the user's alone, or readable by
// the server's account for the working file, also when the user copies a
// private backup there.
std::error_code CopyThroughScratch(const std::string& source, const std::string& dest,
                                   const CopyOptions& options) {
    if (const std::error_code refusal = CopyRefusal(source, dest, options.overwrite))
        return refusal;
    try {
        const FileDescriptor input = FileDescriptor::openForReading(source);
        ScratchFile scratch(
            dest,
            options.flush ? ScratchFile::Durability::Flushed : ScratchFile::Durability::Cached,
            options.serverReads ? ScratchFile::Readers::Group : ScratchFile::Readers::Owner);
        sendAll(input, scratch.file());
        scratch.commit();
    } catch (const std::system_error& error) {
        return error.code();
    }
    return {};
}

} // namespace

std::string CopyOneFile(const std::string& source, const std::string& dest,
                        const CopyOptions& options) {
    const std::error_code error = CopyThroughScratch(source, dest, options);
    return error ? error.message() : std::string();
}

} // namespace UtilsPlatform
