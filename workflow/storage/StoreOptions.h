#pragma once

#include <cstdint>
#include <string>

// What the user may say of an object store beyond AWS's conventions
// (AwsConfig): its endpoint, which comes first, and a speed limit.
struct StoreOptions {
    std::string endpoint{};
    // Bytes per second up or down, 0 for no limit.
    std::uint64_t limitRate = 0;
};
