#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Reads a source ahead on a thread of its own, a few chunks at most, so that
// unpacking the next chunk overlaps the wait for the server. Memory stays
// fixed: `chunks` of `chunkSize` bytes.
class ReadAhead {
public:
    // Runs while a read waits; what it throws ends the read.
    using WaitHook = std::function<void()>;
    // Fills the buffer with up to `size` bytes; fewer only at the end. A
    // source that may wait (a pipe) runs `whileWaiting` as it waits: it
    // throws once the ReadAhead goes, so that the thread ends.
    using Source =
        std::function<std::size_t(char* buffer, std::size_t size, const WaitHook& whileWaiting)>;
    static constexpr std::chrono::milliseconds waitStep{100};

    ReadAhead(Source source, std::size_t chunkSize, std::size_t chunks);
    // Stops the thread, waiting at most for the chunk it reads, or for a
    // step of a source that waits. Never throws.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Fills `buffer` with up to `size` bytes; fewer only at the end. Throws
    // what the source threw, once the chunks read before are handed out.
    // While no chunk is ready, `whileWaiting` runs every waitStep; what it
    // throws ends the read.
    std::size_t read(char* buffer, std::size_t size, const WaitHook& whileWaiting = {});

private:
    void run() noexcept;

    Source source_;
    std::size_t chunkSize_;
    std::size_t chunks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<char>> ready_;
    // Bytes of the front chunk already handed out.
    std::size_t frontUsed_ = 0;
    bool ended_ = false;
    // Also read by the source's wait, outside the mutex.
    std::atomic<bool> stopping_{false};
    std::exception_ptr failure_;
    std::thread thread_;
};
