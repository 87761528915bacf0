#include "files/FileDescriptor.h"

#include "files/WindowsFiles.h"

#include <windows.h>

#include <algorithm>
#include <system_error>
#include <utility>

using WindowsFiles::lastError;

namespace {

// Reads by `readSome` (ReadFile, at `done` bytes in or where the file
// stands) until `size` bytes or the end of the file; returns the count.
// `readSome` says false on a failure, true with no bytes at the end.
template <typename ReadSome>
std::size_t readUntilEnd(void* buffer, std::size_t size, const ReadSome& readSome) {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const DWORD part = static_cast<DWORD>(std::min<std::size_t>(size - done, 1U << 30));
        DWORD count = 0;
        if (!readSome(bytes + done, part, count, done))
            throw lastError("read");
        if (count == 0)
            break;
        done += count;
    }
    return done;
}

} // namespace

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, noFile)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ != noFile)
            CloseHandle(fd_);
        fd_ = std::exchange(other.fd_, noFile);
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ != noFile)
        CloseHandle(fd_);
}

FileDescriptor FileDescriptor::openForReading(const std::string& path) {
    const std::wstring wide = WindowsFiles::widePath(path);
    // CreateFileW refuses a folder as "Access is denied"; Linux's reason is
    // the one the user should read.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw std::system_error(std::make_error_code(std::errc::is_a_directory), path);
    // Others may go on reading the file, and writing it: a log or a pipe.
    const HANDLE handle =
        CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw lastError("open " + path);
    FileDescriptor file(handle);
    const DWORD type = GetFileType(handle);
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE)
        throw std::system_error(std::make_error_code(std::errc::invalid_argument), path);
    return file;
}

std::size_t FileDescriptor::readFullAt(void* buffer, std::size_t size, std::uint64_t offset) const {
    return readUntilEnd(buffer, size, [&](char* at, DWORD part, DWORD& count, std::size_t done) {
        OVERLAPPED place{};
        place.Offset = static_cast<DWORD>((offset + done) & 0xFFFFFFFFU);
        place.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        return ReadFile(fd_, at, part, &count, &place) || GetLastError() == ERROR_HANDLE_EOF;
    });
}

std::size_t FileDescriptor::readFull(void* buffer, std::size_t size) const {
    // A pipe whose writer has closed it ends so.
    return readUntilEnd(buffer, size, [&](char* at, DWORD part, DWORD& count, std::size_t) {
        return ReadFile(fd_, at, part, &count, nullptr) || GetLastError() == ERROR_BROKEN_PIPE;
    });
}

void FileDescriptor::writeAll(const void* buffer, std::size_t size) const {
    const auto* bytes = static_cast<const char*>(buffer);
    while (size > 0) {
        const DWORD part = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 30));
        DWORD count = 0;
        if (!WriteFile(fd_, bytes, part, &count, nullptr))
            throw lastError("write");
        bytes += count;
        size -= count;
    }
}

std::size_t FileDescriptor::size() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(fd_, &size))
        throw lastError("size");
    return static_cast<std::size_t>(size.QuadPart);
}

bool FileDescriptor::isPipe() const {
    return GetFileType(fd_) == FILE_TYPE_PIPE;
}

void FileDescriptor::sync() const {
    if (!FlushFileBuffers(fd_))
        throw lastError("FlushFileBuffers");
}

// Windows has no flush of the contents alone.
void FileDescriptor::syncData() const {
    sync();
}

void FileDescriptor::close() {
    if (!CloseHandle(std::exchange(fd_, noFile)))
        throw lastError("close");
}
