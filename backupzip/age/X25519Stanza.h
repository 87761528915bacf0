#pragma once

#include "backupzip/age/AgeIdentity.h"
#include "backupzip/age/AgeRecipient.h"
#include "backupzip/age/AgeStanza.h"
#include "backupzip/age/SecretBytes.h"

#include <optional>
#include <string_view>

// The X25519 recipient stanza: "-> X25519 <ephemeral share>", its body the file key sealed
// by ChaCha20-Poly1305 under HKDF(shared secret, share | recipient,
// "age-encryption.org/v1/X25519").
class X25519Stanza {
public:
    static constexpr std::string_view type = "X25519";

    // Throws AgeError for a public key that gives no shared secret (a point of low order).
    static AgeStanza wrap(const AgeFileKey& fileKey, const AgeRecipient& recipient);
    // The file key when `identity` opens this X25519 stanza, empty when it is another's.
    // Throws AgeError when the stanza is malformed.
    static std::optional<AgeFileKey> unwrap(const AgeStanza& stanza, const AgeIdentity& identity);
};
