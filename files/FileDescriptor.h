#pragma once

#include "NativeFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

// An open file descriptor (a file handle on Windows), closed when the object
// goes. Failures of the system calls are thrown as std::system_error; the
// destructor never throws. Paths are UTF-8.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(NativeFile fd) noexcept : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    // Opens an existing regular file or named pipe for reading, announcing
    // sequential use. A pipe's open waits for its writer.
    static FileDescriptor openForReading(const std::string& path);

    NativeFile get() const noexcept { return fd_; }

    // Reads until `size` bytes or the end of the file; returns the count.
    std::size_t readFull(void* buffer, std::size_t size) const;
    // Reads up to `size` bytes at `offset`, leaving the position of readFull()
    // as it was; fewer only at the end of the file. Not for a pipe.
    std::size_t readFullAt(void* buffer, std::size_t size, std::uint64_t offset) const;
    void writeAll(const void* buffer, std::size_t size) const;
    // Size of the file, for a regular file.
    std::size_t size() const;
    bool isPipe() const;
    // Puts the contents and the metadata on disk.
    void sync() const;
    // Puts the contents on disk, and the metadata only as far as a later read
    // needs them.
    void syncData() const;
    // Closes now and reports the failure that a destructor would hide.
    void close();

private:
    NativeFile fd_ = noFile;
};
