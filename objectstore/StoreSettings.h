#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// How to reach an object store and sign for it. The secret and the session
// token go only into the signing of requests, never into a text.
struct StoreSettings {
    // "http://host:port" of a store of one's own, addressed by path
    // (endpoint/bucket/key); empty: AWS's own for the region.
    std::string endpoint{};
    std::string region{"us-east-1"};
    std::string accessKey{};
    std::string secretKey{};
    std::string sessionToken{};
    // Bytes per second up or down, 0 for no limit.
    std::uint64_t limitRate = 0;
    // Transient failures (no answer, a dropped connection, 5xx) are tried
    // again this many times, after firstDelay, then twice as long each time.
    int retries = 4;
    std::chrono::milliseconds firstDelay{500};
};
