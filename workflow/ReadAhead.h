#pragma once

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
    // Fills the buffer with up to `size` bytes; fewer only at the end.
    using Source = std::function<std::size_t(char* buffer, std::size_t size)>;

    ReadAhead(Source source, std::size_t chunkSize, std::size_t chunks);
    // Stops the thread, waiting at most for the chunk it reads. Never throws.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Fills `buffer` with up to `size` bytes; fewer only at the end. Throws
    // what the source threw, once the chunks read before are handed out.
    std::size_t read(char* buffer, std::size_t size);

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
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};
