/*
 * Tries a set of age keys, at least one, on a header's X25519 stanzas and returns the first file
 * key that opens. Stanzas of other types are passed over.
 */
#include "backupzip/age/X25519Identities.h"

#include "backupzip/age/AgeError.h"
#include "backupzip/age/ScryptStanza.h"
#include "backupzip/age/X25519Stanza.h"

X25519Identities::X25519Identities(std::vector<AgeIdentity> keys) : keys_(std::move(keys)) {
    if (keys_.empty())
        throw AgeError("aucune clé age pour déchiffrer");
}

std::optional<AgeFileKey> X25519Identities::unwrap(const std::vector<AgeStanza>& stanzas) const {
    // A lone scrypt stanza ends the search at once; one mixed with others makes find() throw, even
    // if a key would match.
    if (ScryptStanza::find(stanzas))
        return std::nullopt;
    for (const AgeStanza& stanza : stanzas) {
        if (stanza.type != X25519Stanza::type)
            continue;
        for (const AgeIdentity& key : keys_)
            if (std::optional<AgeFileKey> fileKey = X25519Stanza::unwrap(stanza, key))
                return fileKey;
    }
    return std::nullopt;
}

std::string X25519Identities::mismatch(const std::vector<AgeStanza>& stanzas) const {
    // Names the passphrase as what is needed, where the default sentence would only blame the
    // keys.
    if (ScryptStanza::find(stanzas))
        return "le fichier chiffré s'ouvre avec une phrase secrète, pas avec une clé";
    return StanzaIdentity::mismatch(stanzas);
}
