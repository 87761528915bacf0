/*
 * Seals a file key to an X25519 public key and opens it again. Both directions meet in stanzaKey:
 * wrap reaches the shared secret from a fresh ephemeral key and the recipient's public key, unwrap
 * from the share in the stanza and the identity's own key. The stanza carries only the public half
 * of the ephemeral key.
 */
#include "backupzip/age/X25519Stanza.h"

#include "backupzip/age/AgeError.h"
#include "backupzip/age/Base64.h"
#include "backupzip/age/Hkdf.h"
#include "backupzip/age/StanzaKey.h"

#include <algorithm>
#include <sodium.h>

namespace {

constexpr std::string_view label = "age-encryption.org/v1/X25519";

// The key that seals the file key: both public halves salt the shared secret.
StanzaKey stanzaKey(const SecretBytes<32>& shared, const AgeRecipient::Key& share,
                    const AgeRecipient::Key& recipient) {
    // The order counts: share first, recipient second. Swapping them derives another key, and
    // stanzas already written would no longer open.
    std::array<unsigned char, 2 * AgeRecipient::keySize> salt;
    std::copy(share.begin(), share.end(), salt.begin());
    std::copy(recipient.begin(), recipient.end(), salt.begin() + AgeRecipient::keySize);
    return StanzaKey(Hkdf::derive(salt, shared.bytes(), label));
}

} // namespace

AgeStanza X25519Stanza::wrap(const AgeFileKey& fileKey, const AgeRecipient& recipient) {
    const AgeIdentity ephemeral = AgeIdentity::generate();
    const AgeRecipient::Key share = ephemeral.recipient().key();
    const std::optional<AgeIdentity::Secret> shared = ephemeral.sharedSecret(recipient.key());
    if (!shared)
        throw AgeError::badKey("la clé publique " + recipient.text() + " n'est pas utilisable");
    return {.type = std::string(type),
            .args = {Base64::encode(share)},
            .body = stanzaKey(*shared, share, recipient.key()).seal(fileKey)};
}

std::optional<AgeFileKey> X25519Stanza::unwrap(const AgeStanza& stanza,
                                               const AgeIdentity& identity) {
    const std::optional<std::vector<unsigned char>> share =
        stanza.args.size() == 1 ? Base64::decode(stanza.args[0]) : std::nullopt;
    // The sizes are checked before the copy below, which has room for keySize bytes only.
    if (!share || share->size() != AgeRecipient::keySize ||
        stanza.body.size() != StanzaKey::bodySize)
        throw AgeError::badHeader("destinataire X25519 mal écrit");
    AgeRecipient::Key shareKey;
    std::copy(share->begin(), share->end(), shareKey.begin());
    const std::optional<AgeIdentity::Secret> shared = identity.sharedSecret(shareKey);
    if (!shared)
        throw AgeError::badHeader("destinataire X25519 à la clé éphémère invalide");
    // The stanza does not name its recipient, so the identity's own public key goes into the salt;
    // for another's stanza the derived key differs and does not open the body.
    return stanzaKey(*shared, shareKey, identity.recipient().key()).open(stanza.body);
}
