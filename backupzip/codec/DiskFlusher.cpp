/*
 * Runs syncData on a thread of its own whenever request raises a flag. The first error is kept
 * until finish, which reads it without the lock because stop has joined the thread.
 */
#include "backupzip/codec/DiskFlusher.h"

DiskFlusher::DiskFlusher(const FileDescriptor& file)
    : file_(file), thread_(&DiskFlusher::run, this) {}

DiskFlusher::~DiskFlusher() {
    stop();
}

void DiskFlusher::request() {
    {
        const std::lock_guard lock(mutex_);
        requested_ = true;
    }
    wakeUp_.notify_one();
}

void DiskFlusher::finish() {
    stop();
    if (error_)
        throw std::system_error(error_, "flush");
}

void DiskFlusher::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wakeUp_.wait(lock, [this] { return requested_ || stopping_; });
        if (stopping_)
            return;
        // Cleared before the flush, so that a request made during it leads to another one; several
        // requests made meanwhile become a single flush.
        requested_ = false;
        lock.unlock();
        std::error_code error;
        try {
            file_.syncData();
        } catch (const std::system_error& failure) {
            error = failure.code();
        }
        lock.lock();
        if (error && !error_)
            error_ = error;
    }
}

void DiskFlusher::stop() noexcept {
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wakeUp_.notify_one();
    thread_.join();
}
