#pragma once

#include "files/FileDescriptor.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

// A file the program reads but does not control: a restore's source, which
// may be a regular file, a named pipe or the pipe of a process substitution
// (`<(...)`). It is opened without waiting, so that a pipe nobody
// writes into yet cannot hold the program; a read that waits for a pipe's
// writer or data looks every `waitStep` whether it must stop.
class SourceFile {
public:
    // Runs while a read waits, and once a step while a long read goes on;
    // what it throws ends the read.
    using WaitHook = std::function<void()>;
    static constexpr std::chrono::milliseconds waitStep{100};

    // Opens `path` for reading. Throws std::system_error when it cannot, or
    // when `path` is a folder, or neither a regular file nor a pipe.
    explicit SourceFile(const std::string& path);

    bool isPipe() const noexcept { return pipe_; }
    // The open file, for what reads a regular file at given offsets.
    const FileDescriptor& descriptor() const noexcept { return file_; }

    // Fills `buffer` with up to `size` bytes; fewer only at the end, 0 there.
    // A pipe ends once its writer has closed it. Throws std::system_error
    // when a read fails, and what `whileWaiting` throws.
    std::size_t read(char* buffer, std::size_t size, const WaitHook& whileWaiting);

private:
    // What one read of the pipe gives once it has something to give.
    std::size_t readPipe(char* buffer, std::size_t size, const WaitHook& whileWaiting);
    // Runs the hook when a step has gone by since it last ran.
    void lookAround(const WaitHook& whileWaiting);

    FileDescriptor file_;
    bool pipe_ = false;
    // Bytes came through the pipe: its writer was there, and a read that
    // finds it empty without a writer has reached the end. Before any came,
    // the same read only says that no writer has come yet.
    bool bytesSeen_ = false;
    std::chrono::steady_clock::time_point lastLook_ = std::chrono::steady_clock::now();
};
