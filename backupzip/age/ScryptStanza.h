#pragma once

#include "backupzip/age/AgeStanza.h"
#include "backupzip/age/SecretBytes.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The passphrase stanza: "-> scrypt <salt> <log2 N>", its body the file key sealed by
// ChaCha20-Poly1305 under scrypt(passphrase, "age-encryption.org/v1/scrypt" | salt, N, 8, 1).
// It must be the only stanza of its header.
class ScryptStanza {
public:
    static constexpr std::string_view type = "scrypt";
    static constexpr int logNLimit = 30;

    // `logN` from 1 to logNLimit, else AgeError.
    static AgeStanza wrap(const AgeFileKey& fileKey, std::span<const unsigned char> passphrase,
                          int logN);
    // The file key when the passphrase opens this stanza, empty when it does not. Throws
    // AgeError when the stanza is malformed or asks for more work than 2^maxLogN (or
    // 2^logNLimit).
    static std::optional<AgeFileKey> unwrap(const AgeStanza& stanza,
                                            std::span<const unsigned char> passphrase, int maxLogN);
    // The scrypt stanza of a header, null when it has none. Throws AgeError when it is not
    // alone there.
    static const AgeStanza* find(const std::vector<AgeStanza>& stanzas);
};
