#pragma once

#include "objectstore/CurlHandle.h"
#include "objectstore/ObjectAddress.h"
#include "objectstore/StoreRequest.h"
#include "objectstore/StoreSettings.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The requests of the S3 API this program makes, over one connection kept
// between them; transient failures are tried again with back-off
// (Backoff). One thread at a time. Every call throws ObjectStoreError.
class StoreClient {
public:
    // A `stop` that turns true ends a transfer and the waits between tries.
    // A `sendLimit` paces what is sent, in place of the settings' limitRate:
    // a cap that several clients share.
    explicit StoreClient(StoreSettings settings, const std::atomic<bool>* stop = nullptr,
                         RateLimit* sendLimit = nullptr);

    const StoreSettings& settings() const noexcept { return settings_; }

    StoreReply send(const StoreRequest& request);

    // The keys under `prefix` of the bucket that go no deeper (no "/"
    // after the prefix), every page of the listing, in the store's order.
    std::vector<std::string> list(const std::string& bucket, const std::string& prefix);
    void remove(const ObjectAddress& object);
    // Copies within the store (objects up to 5 GB, the API's limit for one copy).
    void copy(const ObjectAddress& from, const ObjectAddress& to);
    struct ObjectInfo {
        std::uint64_t size = 0;
        // The version of the object: a later range of it must match.
        std::string etag{};
    };
    ObjectInfo head(const ObjectAddress& object);
    // Asks the store for the object's first byte: a key or secret it
    // refuses, a missing bucket, a store out of reach throw here, in the
    // store's words; a missing or empty object passes, and so does a key
    // that may write the object but not read it.
    void checkAccess(const ObjectAddress& object);
    // Bytes [first, first + count) of the object.
    std::string range(const ObjectAddress& object, std::uint64_t first, std::uint64_t count);
    // One small object in one request.
    void put(const ObjectAddress& object, std::string_view data);

    // The multipart upload: its id, each part's ETag, the end that makes
    // the object appear, the abort that leaves no part behind.
    std::string startUpload(const ObjectAddress& object);
    std::string uploadPart(const ObjectAddress& object, const std::string& uploadId, int number,
                           std::string_view data);
    void completeUpload(const ObjectAddress& object, const std::string& uploadId,
                        const std::vector<std::string>& etags);
    void abortUpload(const ObjectAddress& object, const std::string& uploadId);

private:
    StoreReply sendOnce(const StoreRequest& request);
    void refuseLateError(const StoreReply& reply, const ObjectAddress& object) const;
    bool stopped() const noexcept { return stop_ && stop_->load(); }

    StoreSettings settings_;
    const std::atomic<bool>* stop_;
    RateLimit* sendLimit_;
    CurlHandle handle_;
};
