#include "backupzip/age/Base64.h"

#include <sodium.h>

namespace {

constexpr int variant = sodium_base64_VARIANT_ORIGINAL_NO_PADDING;

} // namespace

std::string Base64::encode(std::span<const unsigned char> bytes) {
    // The length with its terminating NUL.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), variant);
    text.pop_back();
    return text;
}

std::optional<std::vector<unsigned char>> Base64::decode(std::string_view text) {
    // libsodium refuses any character outside the alphabet (padding included, with this
    // variant), a length of 4n+1, and trailing bits that are not zero.
    std::vector<unsigned char> bytes(text.size() * 3 / 4 + 1);
    std::size_t length = 0;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                          nullptr, variant) != 0)
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

bool Base64::isDigit(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}
