#pragma once

#include "files/FileDescriptor.h"

#include <atomic>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

// The reading end of a named pipe, open from the start without waiting for a
// writer, so that a writer never waits for a reader either. Its reads wait
// for the writer's data, and end early when another thread asks them to.
class FifoReader {
public:
    // Opens the pipe at `path`; throws std::system_error when it cannot.
    explicit FifoReader(const std::string& path);
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;
    ~FifoReader() = default;

    // Up to buffer.size() bytes of what the writer wrote, waiting for a
    // writer and its data: 0 once the writer has closed the pipe, nothing
    // once stop() was called. Throws std::system_error when a read fails.
    std::optional<std::size_t> read(std::span<char> buffer);
    // Makes read() return nothing within a fraction of a second. Any thread.
    void stop() noexcept;
    // Whether a writer has opened the pipe, whether it is still there or not.
    bool writerCame() const noexcept;
    // Closes the pipe: a write into it then fails with EPIPE. Not while a
    // read() runs.
    void close() noexcept;

private:
    // Waits for data or a writer's leaving; false when stopped first.
    bool waitForWriter();

    FileDescriptor fifo_;
    std::atomic<bool> stopping_{false};
    // A writer came: a read that finds no writer has reached the end. Before
    // one comes, a read finds no writer too, and must wait.
    bool writerSeen_ = false;
};
