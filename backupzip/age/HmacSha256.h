#pragma once

#include "backupzip/age/SecretBytes.h"

#include <sodium.h>
#include <span>
#include <string_view>

// HMAC-SHA256 of libsodium, with a key of any length; its state is wiped when it goes.
class HmacSha256 {
public:
    static constexpr std::size_t size = crypto_auth_hmacsha256_BYTES;

    explicit HmacSha256(std::span<const unsigned char> key);
    HmacSha256(const HmacSha256&) = delete;
    HmacSha256& operator=(const HmacSha256&) = delete;
    ~HmacSha256();

    void update(std::span<const unsigned char> bytes);
    void update(std::string_view text);
    // Once only.
    SecretBytes<size> result();

private:
    crypto_auth_hmacsha256_state state_;
};
