#include "PendingAttach.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr auto kLookInterval = std::chrono::milliseconds(30);

// What the attaching thread and the caller share; it lives as long as the
// longer of the two.
struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool givenUp = false;
    ISC_STATUS_ARRAY status = {};
    isc_svc_handle handle = 0;
};

void detach(const FbClientLibrary& library, isc_svc_handle handle) noexcept {
    if (handle == 0)
        return;
    ISC_STATUS_ARRAY ignored = {};
    library.serviceDetach(ignored, &handle);
}

void attach(const FbClientLibrary& library, const std::string& serviceName,
            const std::vector<char>& block, const std::shared_ptr<Shared>& shared) noexcept {
    ISC_STATUS_ARRAY status = {};
    isc_svc_handle handle = 0;
    library.serviceAttach(status, static_cast<unsigned short>(serviceName.size()),
                          serviceName.data(), &handle, static_cast<unsigned short>(block.size()),
                          block.data());
    std::lock_guard lock(shared->mutex);
    if (shared->givenUp) {
        detach(library, handle);
        return;
    }
    std::copy(std::begin(status), std::end(status), shared->status);
    shared->handle = handle;
    shared->finished = true;
    shared->done.notify_all();
}

} // namespace

isc_svc_handle PendingAttach::Run(const FbClientLibrary& library, const std::string& serviceName,
                                  const std::vector<char>& block, ISC_STATUS* status,
                                  const WaitHook& whileWaiting) {
    auto shared = std::make_shared<Shared>();
    std::thread(attach, std::cref(library), serviceName, block, shared).detach();
    std::unique_lock lock(shared->mutex);
    while (!shared->done.wait_for(lock, kLookInterval, [&] { return shared->finished; })) {
        lock.unlock();
        try {
            whileWaiting();
        } catch (...) {
            lock.lock();
            // It may have come meanwhile: then it is ours to detach.
            if (shared->finished)
                detach(library, shared->handle);
            shared->givenUp = true;
            throw;
        }
        lock.lock();
    }
    std::copy(std::begin(shared->status), std::end(shared->status), status);
    return shared->handle;
}
