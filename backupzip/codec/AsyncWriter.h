#pragma once

#include "backupzip/codec/ByteFilter.h"
#include "backupzip/codec/DiskFlusher.h"
#include "files/FileDescriptor.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

// Writes a file on a thread of its own through a few fixed buffers, so that
// the caller fills the next buffer while the previous one goes to the file.
// With flushToDisk, what is written is flushed to disk as it comes
// (DiskFlusher).
class AsyncWriter {
public:
    // Where the bytes go, on the writer's thread; what it throws fails the
    // writer.
    using Output = std::function<void(const char* data, std::size_t size)>;

    // A `filter`, when given, changes what is written (ByteFilter); it must
    // outlive the writer.
    AsyncWriter(const FileDescriptor& file, bool flushToDisk, ByteFilter* filter = nullptr);
    // Writes to `output` in place of a file (an upload, for one).
    AsyncWriter(Output output, ByteFilter* filter);
    AsyncWriter(const AsyncWriter&) = delete;
    AsyncWriter& operator=(const AsyncWriter&) = delete;
    // Stops the thread, dropping what is not written yet. Never throws.
    ~AsyncWriter();

    // The buffer to fill first.
    std::span<char> firstBuffer() noexcept { return buffer(current_); }
    // Hands the buffer being filled over for writing, `size` bytes of it
    // used, and returns the next one to fill, waiting while every buffer is
    // being written. Throws the failure of an earlier write.
    std::span<char> handOver(std::size_t size);
    // Waits until everything handed over is in the file, and flushed to disk
    // with flushToDisk; throws the first failure.
    void finish();

private:
    struct Job {
        std::size_t buffer;
        std::size_t size;
    };

    std::span<char> buffer(std::size_t index) noexcept;
    void run();
    void writeJob(const Job& job);
    void writeBytes(const char* data, std::size_t size);
    void stop() noexcept;

    Output output_;
    ByteFilter* filter_;
    // The filter's output, on the writer's thread.
    std::vector<char> filtered_;
    std::optional<DiskFlusher> flusher_;
    // Left uninitialised: the pages of a buffer are only touched, and paid
    // for, once something is written into them, which matters for a small
    // file (bench/zip/README.md).
    std::vector<std::unique_ptr<char[]>> buffers_;
    std::vector<std::size_t> free_;
    std::deque<Job> queue_;
    std::size_t current_ = 0;
    std::size_t unflushed_ = 0;
    bool busy_ = false; // the thread is writing a job
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};
