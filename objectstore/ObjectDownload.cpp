/*
 * Streams one object through libcurl into a buffer that the caller's reads empty. read() copies
 * out of pending_ and calls fill() once that is used up; fill() drives the transfer, during which
 * libcurl hands the bytes to take(). received_ counts the bytes accepted so far and never goes
 * back, so it gives both the offset where startTransfer() resumes and the test for the end. A
 * wrong answer found in take() travels to fill() through fault_.
 */
#include "objectstore/ObjectDownload.h"

#include "objectstore/ObjectStoreError.h"
#include "objectstore/StoreClient.h"

#include <algorithm>
#include <utility>

namespace {

// What waits to be read before the transfer pauses.
constexpr std::size_t pendingLimit = 1 << 20;

} // namespace

ObjectDownload::ObjectDownload(const StoreSettings& settings, ObjectAddress object)
    : settings_(settings), object_(std::move(object)), backoff_(settings) {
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
            // fill() runs only while pending_ is empty, so the used bytes must be dropped before
            // the call.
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
    // Called on each turn of the loops below, but runs the hook at most once per waitStep. A hook
    // that throws leaves call_ in place, for the destructor or the next read.
    const auto lookAround = [&] {
        if (std::chrono::steady_clock::now() - lastLook < waitStep)
            return;
        lastLook = std::chrono::steady_clock::now();
        if (whileWaiting)
            whileWaiting();
    };
    // Bytes came since the last failure, if any: the transfer got on.
    backoff_.gotOn();
    while (pending_.empty()) {
        if (!call_) {
            // Without a transfer, the count alone tells the end; an empty object ends here without
            // any request for its bytes.
            if (received_ == size_)
                return false;
            startTransfer();
        }
        if (paused_) {
            // Cleared before the call because curl_easy_pause may deliver the held bytes at once,
            // through take(), which may set paused_ again.
            paused_ = false;
            curl_easy_pause(handle_.get(), CURLPAUSE_CONT);
        }
        const CURLcode result = multi_.perform();
        // CURLE_AGAIN is taken as "still running"; any other result means that the transfer is
        // over.
        if (result == CURLE_AGAIN) {
            if (pending_.empty())
                multi_.wait(waitStep);
            lookAround();
            continue;
        }
        try {
            if (fault_) {
                // libcurl lets go of the handle first; the exchange then empties fault_, so that a
                // later turn cannot throw it again.
                endTransfer();
                std::rethrow_exception(std::exchange(fault_, nullptr));
            }
            call_->finish(result);
            endTransfer();
            // A clean end that came too early becomes an error of status 0, which counts as
            // transient: with 600 of 1000 bytes received, the next transfer asks for "bytes=600-".
            if (received_ < size_)
                throw ObjectStoreError({.code = "réponse incomplète",
                                        .object = object_.text(),
                                        .endpoint = settings_.endpoint});
        } catch (const ObjectStoreError& e) {
            // finish() may have thrown with the transfer still in place; after the other throws
            // this call does nothing.
            endTransfer();
            if (!backoff_.allows(e))
                throw;
            backoff_.wait(waitStep, [&] {
                lookAround();
                return true;
            });
        }
    }
    return true;
}

void ObjectDownload::startTransfer() {
    StoreRequest request{.object = object_};
    first_ = received_;
    startChecked_ = false;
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
    // The handle holds pointers into the StoreCall (its callbacks, its header list), so it leaves
    // the multi handle before the call is destroyed.
    multi_.remove(handle_.get());
    call_.reset();
    paused_ = false;
}

std::size_t ObjectDownload::take(const char* data, std::size_t size) {
    // Tested before the insertion, so pending_ may pass the limit by one delivery. libcurl keeps
    // the refused bytes and delivers them again after the pause; they are not counted here.
    if (pending_.size() >= pendingLimit) {
        paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    try {
        // Checked at the first bytes, when the status and headers are known, and before any byte
        // reaches pending_.
        if (!startChecked_) {
            if (const std::string wrong = wrongStart(); !wrong.empty())
                refuse("le stockage n'a pas envoyé la suite demandée de l'objet : la reprise du "
                       "téléchargement est impossible",
                       wrong);
            startChecked_ = true;
        }
        // received_ never exceeds size_, so the subtraction cannot wrap; writing received_ + size
        // > size_ could overflow.
        if (size > size_ - received_)
            refuse("le stockage a envoyé plus d'octets que la taille de l'objet (" +
                       std::to_string(size_) + ")",
                   "");
    } catch (const ObjectStoreError&) {
        // An exception must not cross libcurl's C code. Returning 0 for a delivery makes libcurl
        // stop with a write error, and fill() throws what is kept here.
        fault_ = std::current_exception();
        return 0;
    }
    pending_.insert(pending_.end(), data, data + size);
    received_ += size;
    return size;
}

std::string ObjectDownload::wrongStart() const {
    long status = 0;
    curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status == 200)
        return first_ == 0
                   ? ""
                   : "l'objet entier en réponse à Range: bytes=" + std::to_string(first_) + "-";
    if (status != 206)
        return "HTTP " + std::to_string(status);
    curl_header* header = nullptr;
    if (curl_easy_header(handle_.get(), "Content-Range", 0, CURLH_HEADER, -1, &header) != CURLHE_OK)
        return "HTTP 206 sans Content-Range";
    const std::string range = header->value;
    // The final dash makes the offset match whole: for first_ 50, "bytes 50-" does not accept
    // "bytes 500-999/1000".
    const std::string expected = "bytes " + std::to_string(first_) + "-";
    return range.starts_with(expected) ? "" : "Content-Range: " + range;
}

void ObjectDownload::refuse(const std::string& fault, const std::string& detail) const {
    long status = 0;
    curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &status);
    throw ObjectStoreError({.status = status,
                            .message = detail,
                            .object = object_.text(),
                            .endpoint = settings_.endpoint,
                            .fault = fault});
}
