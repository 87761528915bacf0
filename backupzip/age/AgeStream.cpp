/*
 * Seals and opens payload chunks under one key derived in the constructor. Both directions share
 * the nonce, whose last byte marks the final chunk and whose other bytes count chunks, so an
 * object serves one stream in one direction, in order.
 */
#include "backupzip/age/AgeStream.h"

#include "backupzip/age/Hkdf.h"

namespace {

constexpr std::size_t flagByte = crypto_aead_chacha20poly1305_ietf_NPUBBYTES - 1;

} // namespace

AgeStream::AgeStream(const AgeFileKey& fileKey, const Nonce& payloadNonce)
    : key_(Hkdf::derive(payloadNonce, fileKey.bytes(), "payload")) {}

void AgeStream::seal(const char* plain, std::size_t size, Chunk chunk, std::vector<char>& out) {
    // Taken before the resize, which may move the storage; `plain` must therefore not point into
    // `out`.
    const std::size_t start = out.size();
    out.resize(start + size + tagSize);
    nonce_[flagByte] = chunk == Chunk::Last ? 1 : 0;
    crypto_aead_chacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(out.data() + start),
                                              nullptr,
                                              reinterpret_cast<const unsigned char*>(plain), size,
                                              nullptr, 0, nullptr, nonce_.data(), key_.data());
    next();
}

bool AgeStream::open(const char* sealed, std::size_t size, Chunk chunk, std::vector<char>& out) {
    if (size < tagSize)
        return false;
    const std::size_t start = out.size();
    out.resize(start + size - tagSize);
    nonce_[flagByte] = chunk == Chunk::Last ? 1 : 0;
    // libsodium checks the tag before it decrypts anything.
    if (crypto_aead_chacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(out.data() + start), nullptr, nullptr,
            reinterpret_cast<const unsigned char*>(sealed), size, nullptr, 0, nonce_.data(),
            key_.data()) != 0) {
        // Drops the room made for the plaintext; without next(), the same chunk can be tried again
        // as the other kind.
        out.resize(start);
        return false;
    }
    next();
    return true;
}

// 2^88 chunks of 64 KiB are far beyond any file: the counter never wraps.
void AgeStream::next() noexcept {
    first_ = false;
    // Adds one from byte 10 down to byte 0, leaving the flag alone: 00 ff becomes 01 00, the carry
    // stopping at the first byte that does not wrap to zero.
    for (std::size_t i = flagByte; i-- > 0;)
        if (++nonce_[i] != 0)
            break;
}
