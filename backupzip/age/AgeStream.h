#pragma once

#include "backupzip/age/SecretBytes.h"

#include <array>
#include <cstddef>
#include <sodium.h>
#include <span>
#include <vector>

// The payload of an age file: chunks of 64 KiB of plaintext, each sealed by
// ChaCha20-Poly1305 under HKDF(file key, payload nonce, "payload"), the chunk's nonce an
// 11-byte big-endian counter and a byte set to 1 for the last chunk only. Chunks go in
// order; the counter moves on with each chunk sealed or opened.
class AgeStream {
public:
    static constexpr std::size_t nonceSize = 16;
    static constexpr std::size_t chunkSize = 64 * 1024;
    static constexpr std::size_t tagSize = crypto_aead_chacha20poly1305_ietf_ABYTES;
    static constexpr std::size_t sealedChunkSize = chunkSize + tagSize;
    using Nonce = std::array<unsigned char, nonceSize>;

    AgeStream(const AgeFileKey& fileKey, const Nonce& payloadNonce);

    // Which chunk of the file it is, for its nonce's last byte: a file cut after any chunk
    // but the last does not open as whole.
    enum class Chunk { NotLast, Last };

    // Appends the sealed chunk to `out`; `size` at most chunkSize.
    void seal(const char* plain, std::size_t size, Chunk chunk, std::vector<char>& out);
    // Appends the plaintext to `out` when the chunk opens as the next one, sealed as this
    // `chunk`; otherwise appends nothing, keeps the counter and returns false.
    bool open(const char* sealed, std::size_t size, Chunk chunk, std::vector<char>& out);
    // Whether no chunk has been sealed or opened yet.
    bool atFirstChunk() const noexcept { return first_; }

private:
    void next() noexcept;

    SecretBytes<32> key_;
    std::array<unsigned char, crypto_aead_chacha20poly1305_ietf_NPUBBYTES> nonce_{};
    bool first_ = true;
};
