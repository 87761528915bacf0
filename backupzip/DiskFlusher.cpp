/*
 * Runs fdatasync in a thread of its own, so request() does not wait for the disk. The flags and
 * error_ are shared under mutex_.
 */
#include "DiskFlusher.h"

#include <cerrno>
#include <system_error>
#include <unistd.h>

DiskFlusher::DiskFlusher(int fd) : fd_(fd), thread_(&DiskFlusher::run, this) {}

DiskFlusher::~DiskFlusher() {
    stop();
}

void DiskFlusher::request() {
    {
        const std::lock_guard lock(mutex_);
        // Requests made during a flush merge: three of them cause one more flush.
        requested_ = true;
    }
    wakeUp_.notify_one();
}

void DiskFlusher::finish() {
    stop();
    // No lock is needed: stop() has joined the thread.
    if (error_ != 0)
        throw std::system_error(error_, std::generic_category(), "fdatasync");
}

void DiskFlusher::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wakeUp_.wait(lock, [this] { return requested_ || stopping_; });
        // Stopping comes first, so a request still pending is dropped unflushed.
        if (stopping_)
            return;
        requested_ = false;
        lock.unlock();
        const int result = ::fdatasync(fd_);
        const int error = result == 0 ? 0 : errno;
        lock.lock();
        if (error != 0 && error_ == 0)
            error_ = error;
    }
}

void DiskFlusher::stop() noexcept {
    // Lets the destructor follow finish().
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wakeUp_.notify_one();
    thread_.join();
}
