#pragma once

#include <array>
#include <string>
#include <string_view>

// A public key of age, "age1..." (X25519): what a backup is encrypted to.
class AgeRecipient {
public:
    static constexpr std::size_t keySize = 32;
    using Key = std::array<unsigned char, keySize>;

    explicit AgeRecipient(const Key& key) : key_(key) {}

    // Throws AgeError when `text` is no "age1..." key.
    static AgeRecipient parse(std::string_view text);
    std::string text() const;
    const Key& key() const noexcept { return key_; }

    bool operator==(const AgeRecipient&) const = default;

private:
    Key key_;
};
