#pragma once

#include "backupzip/age/AgeStanza.h"
#include "backupzip/age/SecretBytes.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

// The text header of an age file:
//     age-encryption.org/v1
//     -> X25519 <share>            one stanza per recipient
//     <body, 64 columns a line>
//     --- <MAC>
// The MAC is HMAC-SHA256, under a key derived from the file key, of the header up to its "---".
class AgeHeader {
public:
    static constexpr std::string_view versionLine = "age-encryption.org/v1";
    static constexpr std::string_view stanzaStart = "-> ";
    static constexpr std::string_view macStart = "---";
    static constexpr std::size_t bodyColumns = 64;
    static constexpr std::size_t macSize = 32;
    using Mac = std::array<unsigned char, macSize>;

    // The whole header for these stanzas, its last line included.
    static std::string write(const std::vector<AgeStanza>& stanzas, const AgeFileKey& fileKey);
    // Whether `mac` is the MAC of `macInput` (the header up to its "---") under the file key.
    static bool macMatches(const AgeFileKey& fileKey, std::string_view macInput, const Mac& mac);

private:
    static SecretBytes<macSize> macOf(const AgeFileKey& fileKey, std::string_view macInput);
};
