/*
 * Runs a blocking attach in such a way that the caller can stop waiting for it. Given a hook,
 * run() starts a detached thread, and the mutex in Shared settles who owns the handle: a result
 * that arrives first belongs to the caller, while one that arrives after the caller gave up is
 * detached by the thread. Without a hook everything happens on the calling thread.
 */
#include "firebird/PendingAttach.h"

#include "firebird/SignalHandlersKept.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr auto kLookInterval = std::chrono::milliseconds(30);

FB_API_HANDLE attachKeepingSignals(const PendingAttach::Attach& attach, ISC_STATUS* status) {
    const SignalHandlersKept handlers;
    return attach(status);
}

// What the attaching thread and the caller share; it lives as long as the
// longer of the two.
struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool givenUp = false;
    ISC_STATUS_ARRAY status = {};
    FB_API_HANDLE handle = 0;
};

void attachOnThread(const PendingAttach::Attach& attach, const PendingAttach::Detach& detach,
                    const std::shared_ptr<Shared>& shared) noexcept {
    // A vector of the thread's own, as the caller's may be gone by the time the attach returns.
    ISC_STATUS_ARRAY status = {};
    const FB_API_HANDLE handle = attachKeepingSignals(attach, status);
    std::lock_guard lock(shared->mutex);
    if (shared->givenUp) {
        if (handle != 0)
            detach(handle);
        return;
    }
    std::copy(std::begin(status), std::end(status), shared->status);
    shared->handle = handle;
    shared->finished = true;
    shared->done.notify_all();
}

} // namespace

FB_API_HANDLE PendingAttach::run(const Attach& attach, const Detach& detach, ISC_STATUS* status,
                                 const WaitHook& whileWaiting) {
    if (!whileWaiting)
        return attachKeepingSignals(attach, status);
    auto shared = std::make_shared<Shared>();
    // std::thread copies the callables and the shared pointer, so they stay valid after run() has
    // left.
    std::thread(attachOnThread, attach, detach, shared).detach();
    std::unique_lock lock(shared->mutex);
    while (!shared->done.wait_for(lock, kLookInterval, [&] { return shared->finished; })) {
        // Released while the hook runs, so that the thread can deliver its result meanwhile.
        lock.unlock();
        try {
            whileWaiting();
        } catch (...) {
            lock.lock();
            // It may have come meanwhile: then it is ours to detach.
            if (shared->finished && shared->handle != 0)
                detach(shared->handle);
            // Set under the lock, so a thread that finishes later sees it and detaches its handle
            // itself.
            shared->givenUp = true;
            throw;
        }
        lock.lock();
    }
    std::copy(std::begin(shared->status), std::end(shared->status), status);
    return shared->handle;
}
