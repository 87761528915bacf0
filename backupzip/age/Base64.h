#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Standard base64 without padding, as age writes it in its header.
class Base64 {
public:
    static std::string encode(std::span<const unsigned char> bytes);
    // Only the canonical form: no padding, no other character, unused trailing bits zero
    // (so that one value has one text, which the header's MAC relies on). Empty otherwise.
    static std::optional<std::vector<unsigned char>> decode(std::string_view text);
    // Whether `c` is one of the 64 characters.
    static bool isDigit(char c) noexcept;
};
