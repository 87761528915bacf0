#pragma once

#include "workflow/Cancellation.h"

#include <exception>
#include <functional>

// A stop asked while the server works, where cutting the work short would
// leave something worse than letting it end (a scratch database made again
// after its removal, a database half restored): the stop is only noted at
// each fetch of the server's output, the work runs to its end, then the stop
// is thrown with the operation's text (Cancellation).
class DeferredStop {
public:
    explicit DeferredStop(const Cancellation& cancel) : cancel_(cancel) {}

    // At a fetch: notes a stop the user asked. True only at the fetch that
    // notes it, for what the stop sets off there.
    bool note();
    bool noted() const { return noted_; }
    // Throws the stop (OperationCancelled) when one was noted.
    void stopIfNoted() const;

    // Runs `work`, the server's, to its end, then stopIfNoted(). Once a stop
    // is noted, a failure of the kind `Failure` is the one the stop led to:
    // the stop is thrown in its place.
    template <typename Failure = std::exception>
    void finish(const std::function<void()>& work) const {
        try {
            work();
        } catch (const Failure&) {
            if (!noted_)
                throw;
        }
        stopIfNoted();
    }

private:
    const Cancellation& cancel_;
    bool noted_ = false;
};
