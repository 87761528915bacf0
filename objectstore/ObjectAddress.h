#pragma once

#include <optional>
#include <string>

// An object of a store, as the user names it: "s3://bucket/key".
struct ObjectAddress {
    std::string bucket{};
    std::string key{};

    static constexpr const char* scheme = "s3://";

    static bool isObject(const std::string& name) { return name.starts_with(scheme); }
    // Nothing when `name` is not "s3://bucket/..." with a bucket.
    static std::optional<ObjectAddress> parse(const std::string& name) {
        if (!isObject(name))
            return std::nullopt;
        const std::string rest = name.substr(std::string(scheme).size());
        const auto slash = rest.find('/');
        ObjectAddress address{rest.substr(0, slash),
                              slash == std::string::npos ? std::string() : rest.substr(slash + 1)};
        if (address.bucket.empty())
            return std::nullopt;
        return address;
    }
    std::string text() const { return scheme + bucket + "/" + key; }
};
