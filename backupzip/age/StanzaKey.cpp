/*
 * Seals a file key into a 32-byte stanza body and opens it again, with a fixed nonce and no
 * additional data, so the key and the body alone decide the outcome.
 */
#include "backupzip/age/StanzaKey.h"

#include <array>
#include <sodium.h>

namespace {

constexpr std::array<unsigned char, crypto_aead_chacha20poly1305_ietf_NPUBBYTES> zeroNonce{};

} // namespace

std::vector<unsigned char> StanzaKey::seal(const AgeFileKey& fileKey) const {
    std::vector<unsigned char> body(bodySize);
    crypto_aead_chacha20poly1305_ietf_encrypt(body.data(), nullptr, fileKey.data(), fileKey.size(),
                                              nullptr, 0, nullptr, zeroNonce.data(), key_.data());
    return body;
}

std::optional<AgeFileKey> StanzaKey::open(std::span<const unsigned char> body) const {
    AgeFileKey fileKey;
    // The size goes first: decryption writes size minus 16 bytes, which must fit the 16-byte file
    // key.
    if (body.size() != bodySize || crypto_aead_chacha20poly1305_ietf_decrypt(
                                       fileKey.data(), nullptr, nullptr, body.data(), body.size(),
                                       nullptr, 0, zeroNonce.data(), key_.data()) != 0)
        return std::nullopt;
    return fileKey;
}
