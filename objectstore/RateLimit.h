#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>

// A cap on the bytes per second that several transfers share, whatever their
// number: each one asks for room before it sends and waits for its turn, so
// that together they stay under the cap. Time left unused gives no credit
// for later. Thread-safe.
class RateLimit {
public:
    // `bytesPerSecond` above 0.
    explicit RateLimit(std::uint64_t bytesPerSecond) : bytesPerSecond_(bytesPerSecond) {}

    // Waits for the turn of the next bytes, then returns how many of the
    // `wanted` (above 0) may go now: at least one, at most a twentieth of a
    // second's worth, so that the transfers sharing the cap take turns often.
    std::size_t take(std::size_t wanted);

private:
    using Clock = std::chrono::steady_clock;

    std::uint64_t bytesPerSecond_;
    std::mutex mutex_;
    // When the bytes given so far will have gone at the cap.
    Clock::time_point next_{};
};
