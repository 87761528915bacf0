#pragma once

#include <array>
#include <cstddef>
#include <sodium.h>
#include <span>

// A key of a fixed size, wiped when it goes. Copies wipe themselves too.
template <std::size_t Size> class SecretBytes {
public:
    SecretBytes() = default;
    SecretBytes(const SecretBytes&) = default;
    SecretBytes& operator=(const SecretBytes&) = default;
    ~SecretBytes() { sodium_memzero(bytes_.data(), bytes_.size()); }

    unsigned char* data() noexcept { return bytes_.data(); }
    const unsigned char* data() const noexcept { return bytes_.data(); }
    static constexpr std::size_t size() noexcept { return Size; }
    std::span<const unsigned char, Size> bytes() const noexcept { return bytes_; }

private:
    std::array<unsigned char, Size> bytes_{};
};

// The key of one file, which every recipient stanza wraps.
using AgeFileKey = SecretBytes<16>;
