/*
 * Derives keys in two steps: extract() condenses salt and input into a pseudorandom key, and
 * expand() stretches that into as many bytes as asked, bound to `info`. derive() chains them for
 * one 32-byte key.
 */
#include "backupzip/age/Hkdf.h"

#include "backupzip/age/HmacSha256.h"

#include <algorithm>
#include <stdexcept>

Hkdf::Key Hkdf::extract(std::span<const unsigned char> salt, std::span<const unsigned char> ikm) {
    HmacSha256 hmac(salt);
    hmac.update(ikm);
    return hmac.result();
}

void Hkdf::expand(const Key& prk, std::string_view info, std::span<unsigned char> okm) {
    // The block counter is a single byte starting at 1, so 255 blocks are the most it can number.
    if (okm.size() > 255 * hashSize)
        throw std::length_error("HKDF: output longer than 255 blocks");
    // T(i) = HMAC(PRK, T(i-1) | info | i), T(0) empty.
    Key block;
    std::size_t done = 0;
    for (unsigned char counter = 1; done < okm.size(); ++counter) {
        HmacSha256 hmac(prk.bytes());
        if (counter > 1)
            hmac.update(block.bytes());
        hmac.update(info);
        hmac.update({&counter, 1});
        block = hmac.result();
        // The last block may be cut: 40 bytes take 32, then 8.
        const std::size_t part = std::min(hashSize, okm.size() - done);
        std::copy_n(block.data(), part, okm.data() + done);
        done += part;
    }
}

Hkdf::Key Hkdf::derive(std::span<const unsigned char> salt, std::span<const unsigned char> ikm,
                       std::string_view info) {
    Key key;
    expand(extract(salt, ikm), info, {key.data(), key.size()});
    return key;
}
