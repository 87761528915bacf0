#pragma once

#include "FbClientLibrary.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// An attachment to a service manager made on a thread of its own, so that
// the caller can give up while a server that accepted the connection never
// answers (the client library waits minutes for it). A given-up attachment
// that succeeds later is detached by its thread.
class PendingAttach {
public:
    // Called every few hundredths of a second while the server has not
    // answered; throwing gives the wait up and goes on to the caller.
    using WaitHook = std::function<void()>;

    // Attaches to `serviceName` with `block`; fills `status` as the client
    // library does and returns the handle (0 on failure).
    static isc_svc_handle Run(const FbClientLibrary& library, const std::string& serviceName,
                              const std::vector<char>& block, ISC_STATUS* status,
                              const WaitHook& whileWaiting);
};
