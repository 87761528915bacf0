/*
 * Counts and spaces the retries of a call: after a failure the caller asks allows(), then wait()
 * before trying again.
 */
#include "objectstore/Backoff.h"

#include <thread>

bool Backoff::allows(const ObjectStoreError& error) noexcept {
    if (!error.transient() || retriesLeft_ <= 0)
        return false;
    --retriesLeft_;
    return true;
}

void Backoff::wait(std::chrono::milliseconds step, const std::function<bool()>& goOn) {
    // Counts whole steps: a delay of 250 ms with steps of 100 sleeps 300. `step` must be positive
    // for the loop to advance.
    for (auto waited = std::chrono::milliseconds(0); waited < delay_;) {
        std::this_thread::sleep_for(step);
        waited += step;
        if (!goOn())
            break;
    }
    delay_ *= 2;
}
