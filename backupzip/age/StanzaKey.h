#pragma once

#include "backupzip/age/SecretBytes.h"

#include <optional>
#include <span>
#include <vector>

// The key that seals the file key in a recipient stanza: ChaCha20-Poly1305 with a zero
// nonce, which is sound because each such key seals one file key only.
class StanzaKey {
public:
    static constexpr std::size_t bodySize = 16 + 16; // the file key and its tag

    explicit StanzaKey(const SecretBytes<32>& key) : key_(key) {}

    std::vector<unsigned char> seal(const AgeFileKey& fileKey) const;
    // Empty when the body does not open under this key.
    std::optional<AgeFileKey> open(std::span<const unsigned char> body) const;

private:
    SecretBytes<32> key_;
};
