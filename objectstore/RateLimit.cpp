/*
 * Books consecutive time slots on a shared clock, then sleeps until the caller's own slot begins.
 */
#include "objectstore/RateLimit.h"

#include <algorithm>
#include <thread>

std::size_t RateLimit::take(std::size_t wanted) {
    // At 1,000,000 bytes per second a slice is 50,000 bytes, lasting 50 ms; the floor of 1 serves
    // caps under 20.
    const auto slice = static_cast<std::size_t>(std::max<std::uint64_t>(1, bytesPerSecond_ / 20));
    const std::size_t count = std::clamp<std::size_t>(wanted, 1, slice);
    const auto lasts = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
        static_cast<double>(count) / static_cast<double>(bytesPerSecond_)));
    Clock::time_point turn;
    {
        const std::lock_guard lock(mutex_);
        turn = std::max(next_, Clock::now());
        next_ = turn + lasts;
    }
    // Slept outside the lock, so that others can book meanwhile.
    std::this_thread::sleep_until(turn);
    return count;
}
