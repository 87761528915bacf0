/*
 * Opens a header with a passphrase, leaving the search and the derivation to ScryptStanza and
 * keeping only the secret and the work limit.
 */
#include "backupzip/age/ScryptIdentity.h"

#include "backupzip/age/ScryptStanza.h"

ScryptIdentity::ScryptIdentity(SecretBuffer passphrase, int maxLogN)
    : passphrase_(std::move(passphrase)), maxLogN_(maxLogN) {}

std::optional<AgeFileKey> ScryptIdentity::unwrap(const std::vector<AgeStanza>& stanzas) const {
    const AgeStanza* stanza = ScryptStanza::find(stanzas);
    if (!stanza)
        return std::nullopt;
    return ScryptStanza::unwrap(*stanza, passphrase_.bytes(), maxLogN_);
}

std::string ScryptIdentity::mismatch(const std::vector<AgeStanza>& stanzas) const {
    // Called once unwrap() found nothing, so a scrypt stanza here means that the passphrase
    // failed.
    if (ScryptStanza::find(stanzas))
        return "phrase secrète incorrecte";
    return "le fichier chiffré s'ouvre avec une clé age, pas avec une phrase secrète";
}
