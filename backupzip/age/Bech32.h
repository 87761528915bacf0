#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// Bech32 (BIP 173, its checksum constant 1) as age writes its keys, without BIP 173's
// limit of 90 characters: a human-readable part, "1", the data in 5-bit groups and a
// checksum of six of them.
class Bech32 {
public:
    struct Decoded {
        std::string hrp{}; // lowercase
        std::vector<unsigned char> data{};
    };

    // Lowercase; `data` is bytes, regrouped by 5 bits with zero padding.
    static std::string encode(std::string_view hrp, std::span<const unsigned char> data);
    // All lowercase or all uppercase; data whose padding is more than 4 zero bits is refused.
    // Throws AgeError (a key that cannot be read), never quoting the text.
    static Decoded decode(std::string_view text);
};
