#pragma once

#include "objectstore/ObjectStoreError.h"
#include "objectstore/StoreSettings.h"

#include <chrono>
#include <functional>

// The one policy of tries for every call to the store, one request or a
// whole streamed download: a transient failure
// (ObjectStoreError::transient()) is tried again StoreSettings::retries
// times, after StoreSettings::firstDelay, then twice as long each time. Any
// other failure ends the call at once.
class Backoff {
public:
    explicit Backoff(const StoreSettings& settings)
        : retriesLeft_(settings.retries), firstDelay_(settings.firstDelay),
          delay_(settings.firstDelay) {}

    // Whether the call that failed with `error` may be tried again; a try
    // it allows is counted.
    bool allows(const ObjectStoreError& error) noexcept;
    // Waits the delay before the next try, `step` after `step`; after each,
    // `goOn` runs and ends the wait when it returns false (what it throws
    // ends it too). The next delay is twice as long.
    void wait(std::chrono::milliseconds step, const std::function<bool()>& goOn);
    // The call got on since its last failure: its next wait is the first
    // delay again, the tries it has left stay.
    void gotOn() noexcept { delay_ = firstDelay_; }

private:
    int retriesLeft_;
    std::chrono::milliseconds firstDelay_;
    std::chrono::milliseconds delay_;
};
