#pragma once

#include <cstddef>
#include <string>

// An open file descriptor, closed when the object goes. Failures of the
// system calls are thrown as std::system_error; the destructor never throws.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    // Opens an existing regular file or named pipe for reading, announcing
    // sequential use. A pipe's open waits for its writer.
    static FileDescriptor openForReading(const std::string& path);

    int get() const noexcept { return fd_; }

    // Reads until `size` bytes or the end of the file; returns the count.
    std::size_t readFull(void* buffer, std::size_t size) const;
    void writeAll(const void* buffer, std::size_t size) const;
    // Size of the file, for a regular file.
    std::size_t size() const;
    bool isPipe() const;
    void sync() const;
    // Closes now and reports the failure that a destructor would hide.
    void close();

private:
    int fd_ = -1;
};
