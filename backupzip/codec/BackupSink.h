#pragma once

#include <cstddef>
#include <system_error>
#include <vector>

// Where a backup goes as it comes, in pieces of any size, whatever their
// source (the server's pipe, for one). Nothing reaches the target before
// commit(), which replaces it in one rename.
//
// Once commit() or abort() has run, or a call has thrown, the sink is closed:
// what it had written is gone, the target is as commit() left it or as it
// was. Failures are std::system_error (code().message() says why) or
// std::bad_alloc. Destroying an open sink aborts it.
class BackupSink {
public:
    BackupSink() = default;
    BackupSink(const BackupSink&) = delete;
    BackupSink& operator=(const BackupSink&) = delete;
    virtual ~BackupSink() = default;

    virtual void write(const char* data, std::size_t size) = 0;
    // Bytes for this program only, after the backup: a compressed file keeps
    // them in a skippable frame, which zstd skips; a plain backup has no
    // room for them and drops them. Before commit().
    virtual void setTrailer(std::vector<char> trailer) { (void)trailer; }
    // Waits until everything is written and on disk, then puts the result
    // in the target's place.
    virtual void commit() = 0;
    // Drops what was written, leaving the target as it was. Never throws.
    virtual void abort() noexcept = 0;

protected:
    // What a call on a closed sink throws.
    [[noreturn]] static void refuseClosed() {
        throw std::system_error(std::make_error_code(std::errc::bad_file_descriptor),
                                "closed sink");
    }
};
