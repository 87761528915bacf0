#include "objectstore/ObjectDownload.h"

#include "objectstore/ObjectStoreError.h"
#include "objectstore/StoreClient.h"

#include <algorithm>
#include <thread>

namespace {

// What waits to be read before the transfer pauses.
constexpr std::size_t pendingLimit = 1 << 20;

} // namespace

ObjectDownload::ObjectDownload(const StoreSettings& settings, ObjectAddress object)
    : settings_(settings), object_(std::move(object)), retriesLeft_(settings.retries) {
    const StoreClient::ObjectInfo info = StoreClient(settings_).head(object_);
    size_ = info.size;
    etag_ = info.etag;
}

ObjectDownload::~ObjectDownload() {
    endTransfer();
}

std::size_t ObjectDownload::read(char* buffer, std::size_t size, const WaitHook& whileWaiting) {
    std::size_t count = 0;
    while (count < size) {
        if (pendingUsed_ == pending_.size()) {
            pending_.clear();
            pendingUsed_ = 0;
            if (!fill(whileWaiting))
                break;
        }
        const std::size_t part = std::min(size - count, pending_.size() - pendingUsed_);
        std::copy_n(pending_.data() + pendingUsed_, part, buffer + count);
        pendingUsed_ += part;
        count += part;
    }
    return count;
}

bool ObjectDownload::fill(const WaitHook& whileWaiting) {
    auto lastLook = std::chrono::steady_clock::now();
    const auto lookAround = [&] {
        if (std::chrono::steady_clock::now() - lastLook < waitStep)
            return;
        lastLook = std::chrono::steady_clock::now();
        if (whileWaiting)
            whileWaiting();
    };
    std::chrono::milliseconds delay = settings_.firstDelay;
    while (pending_.empty()) {
        if (!call_) {
            if (received_ == size_)
                return false;
            startTransfer();
        }
        if (paused_) {
            paused_ = false;
            curl_easy_pause(handle_.get(), CURLPAUSE_CONT);
        }
        const CURLcode result = multi_.perform();
        if (result == CURLE_AGAIN) {
            if (pending_.empty())
                multi_.wait(waitStep);
            lookAround();
            continue;
        }
        try {
            call_->finish(result);
            endTransfer();
            if (received_ < size_)
                throw ObjectStoreError({.code = "réponse incomplète",
                                        .object = object_.text(),
                                        .endpoint = settings_.endpoint});
        } catch (const ObjectStoreError& e) {
            endTransfer();
            if (!e.transient() || retriesLeft_-- <= 0)
                throw;
            for (auto waited = std::chrono::milliseconds(0); waited < delay; waited += waitStep) {
                std::this_thread::sleep_for(waitStep);
                lookAround();
            }
            delay *= 2;
        }
    }
    return true;
}

void ObjectDownload::startTransfer() {
    StoreRequest request{.object = object_};
    if (received_ > 0)
        request.headers = {"Range: bytes=" + std::to_string(received_) + "-", "If-Match: " + etag_};
    call_ = std::make_unique<StoreCall>(
        handle_, settings_, request,
        [this](const char* data, std::size_t size) { return take(data, size); });
    multi_.add(handle_.get());
}

void ObjectDownload::endTransfer() noexcept {
    if (!call_)
        return;
    multi_.remove(handle_.get());
    call_.reset();
    paused_ = false;
}

std::size_t ObjectDownload::take(const char* data, std::size_t size) {
    if (pending_.size() >= pendingLimit) {
        paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    pending_.insert(pending_.end(), data, data + size);
    received_ += size;
    return size;
}
