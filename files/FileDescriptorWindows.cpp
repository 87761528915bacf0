#include "files/FileDescriptor.h"

#include "files/WindowsFiles.h"

#include <windows.h>

#include <algorithm>
#include <system_error>
#include <utility>

using WindowsFiles::lastError;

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
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const DWORD part = static_cast<DWORD>(std::min<std::size_t>(size - done, 1U << 30));
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>((offset + done) & 0xFFFFFFFFU);
        at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        DWORD count = 0;
        if (!ReadFile(fd_, bytes + done, part, &count, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            throw lastError("read");
        }
        if (count == 0)
            break;
        done += count;
    }
    return done;
}

std::size_t FileDescriptor::readFull(void* buffer, std::size_t size) const {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const DWORD part = static_cast<DWORD>(std::min<std::size_t>(size - done, 1U << 30));
        DWORD count = 0;
        if (!ReadFile(fd_, bytes + done, part, &count, nullptr)) {
            // A pipe whose writer has closed it ends so.
            if (GetLastError() == ERROR_BROKEN_PIPE)
                break;
            throw lastError("read");
        }
        if (count == 0)
            break;
        done += count;
    }
    return done;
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
