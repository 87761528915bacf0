/*
 * Keeps a secret in a vector and zeroes it before its storage is released.
 */
#include "backupzip/age/SecretBuffer.h"

#include <sodium.h>
#include <utility>

SecretBuffer::SecretBuffer(std::string_view text) : bytes_(text.begin(), text.end()) {}

SecretBuffer& SecretBuffer::operator=(SecretBuffer&& other) noexcept {
    // Must come first: the move assignment drops the old bytes without clearing them.
    wipe();
    bytes_ = std::move(other.bytes_);
    return *this;
}

SecretBuffer::~SecretBuffer() {
    wipe();
}

void SecretBuffer::wipe() noexcept {
    if (!bytes_.empty())
        sodium_memzero(bytes_.data(), bytes_.size());
}
