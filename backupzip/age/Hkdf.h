#pragma once

#include "backupzip/age/SecretBytes.h"

#include <span>
#include <string_view>

// HKDF with HMAC-SHA256, as RFC 5869 defines it: extract, then expand.
class Hkdf {
public:
    static constexpr std::size_t hashSize = 32;
    using Key = SecretBytes<hashSize>;

    // The pseudorandom key; an empty salt stands for 32 zero bytes, as HMAC pads its key.
    static Key extract(std::span<const unsigned char> salt, std::span<const unsigned char> ikm);
    // Fills `okm` (at most 255 * 32 bytes) from the pseudorandom key and `info`.
    static void expand(const Key& prk, std::string_view info, std::span<unsigned char> okm);
    // extract then expand to a 32-byte key: what age derives each of its keys with.
    static Key derive(std::span<const unsigned char> salt, std::span<const unsigned char> ikm,
                      std::string_view info);
};
