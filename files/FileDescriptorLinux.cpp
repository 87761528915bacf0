/*
 * Implements the descriptor owner on POSIX calls, with -1 marking an object that owns nothing.
 * Moves hand the number over and leave -1 behind, so one object at a time closes it. Both reading
 * methods share one loop that carries on after short reads and interrupted calls, and a failed
 * system call becomes a std::system_error built from errno.
 */
#include "files/FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

// Call it straight after the failed call, before anything else can change errno.
[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Reads by `readSome` (a read(2) or pread(2) at `done` bytes in) until
// `size` bytes or the end of the file; returns the count.
template <typename ReadSome>
std::size_t readUntilEnd(void* buffer, std::size_t size, const ReadSome& readSome) {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count = readSome(bytes + done, size - done, done);
        // Zero means the end of the file or, for a pipe, that no writer has it open any more.
        if (count == 0)
            break;
        if (count < 0) {
            // A signal arrived before any byte was transferred, so the same request is simply
            // repeated.
            if (errno == EINTR)
                continue;
            fail("read");
        }
        done += static_cast<std::size_t>(count);
    }
    return done;
}

} // namespace

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without this test, a self-move would close the descriptor and then keep its stale number.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0)
        ::close(fd_);
}

FileDescriptor FileDescriptor::openForReading(const std::string& path) {
    // Wrapped at once, so that each throw below closes the descriptor. O_CLOEXEC keeps it from
    // programs started through exec.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd_ < 0)
        fail("open");
    struct stat info {};
    if (::fstat(file.fd_, &info) != 0)
        fail("fstat");
    // A folder or a device is no backup file; a pipe brings one from the
    // server as it writes it.
    if (S_ISDIR(info.st_mode))
        throw std::system_error(std::make_error_code(std::errc::is_a_directory), path);
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode))
        throw std::system_error(std::make_error_code(std::errc::invalid_argument), path);
    ::posix_fadvise(file.fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    return file;
}

std::size_t FileDescriptor::readFullAt(void* buffer, std::size_t size, std::uint64_t offset) const {
    // Adds the bytes already read to the offset: at offset 100, after a short read of 40, the next
    // pread starts at 140.
    return readUntilEnd(buffer, size, [&](char* at, std::size_t count, std::size_t done) {
        return ::pread(fd_, at, count, static_cast<off_t>(offset + done));
    });
}

std::size_t FileDescriptor::readFull(void* buffer, std::size_t size) const {
    return readUntilEnd(buffer, size, [&](char* at, std::size_t count, std::size_t) {
        return ::read(fd_, at, count);
    });
}

void FileDescriptor::writeAll(const void* buffer, std::size_t size) const {
    const auto* bytes = static_cast<const char*>(buffer);
    while (size > 0) {
        const ssize_t count = ::write(fd_, bytes, size);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            fail("write");
        }
        // write may accept fewer bytes than asked: if 60 of 100 are taken, the loop goes on with
        // the 40 that remain.
        bytes += count;
        size -= static_cast<std::size_t>(count);
    }
}

std::size_t FileDescriptor::size() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        fail("fstat");
    return static_cast<std::size_t>(info.st_size);
}

bool FileDescriptor::isPipe() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        fail("fstat");
    return S_ISFIFO(info.st_mode);
}

void FileDescriptor::sync() const {
    if (::fsync(fd_) != 0)
        fail("fsync");
}

void FileDescriptor::syncData() const {
    if (::fdatasync(fd_) != 0)
        fail("fdatasync");
}

// The member becomes -1 before the result is tested, so the destructor does not close the same
// number again even when this throws.
void FileDescriptor::close() {
    // Linux releases the descriptor even when close fails, so it is never retried.
    if (::close(std::exchange(fd_, -1)) != 0)
        fail("close");
}
