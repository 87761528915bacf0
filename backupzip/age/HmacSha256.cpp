/*
 * Wraps libsodium's incremental HMAC: the constructor keys the state, each update() adds to the
 * message, and result() closes it. Successive updates count as one joined message.
 */
#include "backupzip/age/HmacSha256.h"

HmacSha256::HmacSha256(std::span<const unsigned char> key) {
    // libsodium declares the key never null, even when empty (HKDF's empty salt).
    static constexpr unsigned char none = 0;
    crypto_auth_hmacsha256_init(&state_, key.empty() ? &none : key.data(), key.size());
}

HmacSha256::~HmacSha256() {
    sodium_memzero(&state_, sizeof state_);
}

void HmacSha256::update(std::span<const unsigned char> bytes) {
    crypto_auth_hmacsha256_update(&state_, bytes.data(), bytes.size());
}

void HmacSha256::update(std::string_view text) {
    crypto_auth_hmacsha256_update(&state_, reinterpret_cast<const unsigned char*>(text.data()),
                                  text.size());
}

SecretBytes<HmacSha256::size> HmacSha256::result() {
    SecretBytes<size> mac;
    crypto_auth_hmacsha256_final(&state_, mac.data());
    return mac;
}
