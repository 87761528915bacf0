/*
 * Hashes with libsodium, which is initialised once, at the first call, whichever thread makes it.
 */
#include "objectstore/Sha256.h"

#include <sodium.h>

#include <mutex>
#include <new>

std::string sha256Hex(std::string_view data) {
    static std::once_flag started;
    std::call_once(started, [] {
        if (sodium_init() < 0)
            throw std::bad_alloc();
    });
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    // Two digits for each of the 32 bytes, then the terminating null that sodium_bin2hex writes.
    char hex[2 * crypto_hash_sha256_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}
