/*
 * A thread fills chunks from the source and queues them in ready_, while read copies them out in
 * order. Both sides share one mutex and one condition variable, which signals a new chunk, a freed
 * place and the end alike.
 */
#include "backupzip/codec/ReadAhead.h"

#include <algorithm>
#include <cstring>

namespace {

// Ends the source's wait once the ReadAhead goes.
struct Stopped {};

} // namespace

ReadAhead::ReadAhead(Source source, std::size_t chunkSize, std::size_t chunks)
    : source_(std::move(source)), chunkSize_(chunkSize), chunks_(chunks),
      thread_([this] { run(); }) {}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ReadAhead::run() noexcept {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // The front chunk keeps its place until it is used up: with chunks_ at 3, two queued
            // chunks let a third be read, three make the thread wait.
            changed_.wait(lock, [&] { return stopping_ || ready_.size() < chunks_; });
            if (stopping_)
                return;
        }
        std::vector<char> chunk(chunkSize_);
        std::exception_ptr failure;
        try {
            chunk.resize(source_(chunk.data(), chunk.size(), [this] {
                if (stopping_)
                    throw Stopped();
            }));
        } catch (...) {
            failure = std::current_exception();
            // The chunk still has its full size when the source throws; left so, it would be
            // queued as data.
            chunk.clear();
        }
        const bool end = failure || chunk.size() < chunkSize_;
        {
            std::lock_guard lock(mutex_);
            if (!chunk.empty())
                ready_.push_back(std::move(chunk));
            failure_ = failure;
            ended_ = end;
        }
        changed_.notify_all();
        if (end)
            return;
    }
}

std::size_t ReadAhead::read(char* buffer, std::size_t size, const WaitHook& whileWaiting) {
    std::size_t count = 0;
    std::unique_lock lock(mutex_);
    while (count < size) {
        while (!changed_.wait_for(lock, waitStep, [&] { return !ready_.empty() || ended_; })) {
            if (!whileWaiting)
                continue;
            // The hook runs without the mutex, so the thread can queue a chunk meanwhile.
            lock.unlock();
            whileWaiting();
            lock.lock();
        }
        if (ready_.empty()) {
            if (failure_)
                std::rethrow_exception(failure_);
            break;
        }
        std::vector<char>& front = ready_.front();
        // With a chunk of 10 bytes, a read of 4 leaves frontUsed_ at 4; a following read of 8
        // takes the other 6, drops the chunk and goes on to the next for 2 more.
        const std::size_t taken = std::min(size - count, front.size() - frontUsed_);
        std::memcpy(buffer + count, front.data() + frontUsed_, taken);
        count += taken;
        frontUsed_ += taken;
        if (frontUsed_ == front.size()) {
            ready_.pop_front();
            frontUsed_ = 0;
            changed_.notify_all();
        }
    }
    return count;
}
