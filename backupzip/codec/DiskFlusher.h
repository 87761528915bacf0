#pragma once

#include "files/FileDescriptor.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

// Flushes one open file to disk on a thread of its own while the caller goes
// on writing, so that the final fsync finds little left to wait for: flushing
// a few hundred megabytes only at the end costs as much as decompressing them.
class DiskFlusher {
public:
    explicit DiskFlusher(const FileDescriptor& file);
    DiskFlusher(const DiskFlusher&) = delete;
    DiskFlusher& operator=(const DiskFlusher&) = delete;
    // Stops the thread; a flush under way is waited for. Never throws.
    ~DiskFlusher();

    // Asks for a flush of everything written so far; returns at once.
    void request();
    // Waits for the thread to stop. Throws std::system_error when one of its
    // flushes failed: the error is reported once per open file, so the final
    // fsync on the same descriptor would no longer see it.
    void finish();

private:
    void run();
    void stop() noexcept;

    const FileDescriptor& file_;
    std::mutex mutex_;
    std::condition_variable wakeUp_;
    bool requested_ = false;
    bool stopping_ = false;
    std::error_code error_;
    std::thread thread_;
};
