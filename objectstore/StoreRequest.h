#pragma once

#include "objectstore/CurlHandle.h"
#include "objectstore/ObjectAddress.h"
#include "objectstore/RateLimit.h"
#include "objectstore/StoreSettings.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// One request of the S3 API.
struct StoreRequest {
    std::string method = "GET";
    ObjectAddress object{};
    // Sorted by name, as the signature's canonical form wants; an empty
    // value is written "name=" ("uploads=").
    std::map<std::string, std::string> query{};
    std::vector<std::string> headers{};
    // What is sent; it must outlive the call.
    std::string_view body{};
};

struct StoreReply {
    long status = 0;
    std::string body{};
    // The ETag header, quotes included.
    std::string etag{};
};

// One request set up on a handle: its address, its signing by libcurl
// (Signature V4, with the payload's hash given), its body, and its answer
// collected. The secret goes to libcurl only. The key goes as it is written,
// each segment encoded: libcurl would fold "." and ".." segments away, which
// would name another key, or another bucket's.
class StoreCall {
public:
    // Takes the body of a successful answer, returns what it took
    // (CURL_WRITEFUNC_PAUSE pauses the transfer).
    using Writer = std::function<std::size_t(const char*, std::size_t)>;
    // Called while the transfer runs; returning true stops it.
    using StopCheck = std::function<bool()>;

    // `sendLimit`, when given, paces the body in place of the settings'
    // limitRate: a cap that several calls share.
    StoreCall(CurlHandle& handle, const StoreSettings& settings, const StoreRequest& request,
              Writer writer = {}, StopCheck stopCheck = {}, RateLimit* sendLimit = nullptr);
    StoreCall(const StoreCall&) = delete;
    StoreCall& operator=(const StoreCall&) = delete;
    ~StoreCall() = default;

    // Runs the request on its own. Throws ObjectStoreError.
    StoreReply perform();
    // The answer once libcurl says the transfer ended with `result`.
    // Throws ObjectStoreError.
    StoreReply finish(CURLcode result);

    // The URL of `object`: path-style under an endpoint of one's own,
    // virtual-hosted at AWS. `query` in canonical form.
    // A key as it goes into a path: percent-encoded, its slashes kept.
    static std::string encodedKey(const std::string& key);
    static std::string url(const StoreSettings& settings, const ObjectAddress& object,
                           const std::map<std::string, std::string>& query);

private:
    static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* call);
    static std::size_t onRead(char* data, std::size_t size, std::size_t count, void* call);
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* call);
    static int onProgress(void* call, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    long status() const;

    CurlHandle& handle_;
    const StoreSettings& settings_;
    std::string object_;
    std::string url_;
    CurlHeaders headers_;
    std::string_view body_;
    std::size_t sent_ = 0;
    Writer writer_;
    StopCheck stopCheck_;
    RateLimit* sendLimit_;
    StoreReply reply_;
};
