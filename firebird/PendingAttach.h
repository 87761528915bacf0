#pragma once

#include <ibase.h>

#include <functional>

// An attachment (to a service manager or a database) made on a thread of its
// own, so that the caller can give up while a server that accepted the
// connection never answers (the client library waits minutes for it). A
// given-up attachment that succeeds later is detached by its thread.
class PendingAttach {
public:
    // Called every few hundredths of a second while the server has not
    // answered; throwing gives the wait up and goes on to the caller.
    using WaitHook = std::function<void()>;
    // Attaches, filling the status vector as the client library does;
    // returns the handle (0 on failure).
    using Attach = std::function<FB_API_HANDLE(ISC_STATUS* status)>;
    // Detaches a handle nobody wants any more. Never throws.
    using Detach = std::function<void(FB_API_HANDLE handle)>;

    // Runs `attach`; fills `status` as it did and returns its handle. Without
    // whileWaiting, runs it right here.
    static FB_API_HANDLE run(const Attach& attach, const Detach& detach, ISC_STATUS* status,
                             const WaitHook& whileWaiting);
};
