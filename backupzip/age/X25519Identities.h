#pragma once

#include "backupzip/age/AgeIdentity.h"
#include "backupzip/age/StanzaIdentity.h"

#include <vector>

// The X25519 keys of an identity file, as one identity: the header's X25519 stanzas are tried
// in its order, each with every key, so that the first stanza one of them opens gives the
// file key. Stanzas of other types (a plugin's, or made up to keep parsers lenient) are
// skipped; a passphrase's file is none of theirs.
class X25519Identities : public StanzaIdentity {
public:
    // Throws AgeError when `keys` is empty.
    explicit X25519Identities(std::vector<AgeIdentity> keys);

    std::optional<AgeFileKey> unwrap(const std::vector<AgeStanza>& stanzas) const override;
    std::string mismatch(const std::vector<AgeStanza>& stanzas) const override;

private:
    std::vector<AgeIdentity> keys_;
};
