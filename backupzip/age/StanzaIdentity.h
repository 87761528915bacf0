#pragma once

#include "backupzip/age/AgeStanza.h"
#include "backupzip/age/SecretBytes.h"

#include <optional>
#include <string>
#include <vector>

// What opens an age file, as age's own identities do: it finds the file key in the header's
// recipient stanzas, or says that none of them is its own. AgeDecryptor asks each of its
// identities in turn; the header's MAC then says whether the key found is the file's.
class StanzaIdentity {
public:
    StanzaIdentity() = default;
    StanzaIdentity(const StanzaIdentity&) = delete;
    StanzaIdentity& operator=(const StanzaIdentity&) = delete;
    virtual ~StanzaIdentity() = default;

    // The file key when a stanza of `stanzas` opens with this identity, empty when none is
    // its own. Throws AgeError for a header it refuses: a malformed stanza of its kind, a
    // passphrase's stanza that is not alone, more work than it allows.
    virtual std::optional<AgeFileKey> unwrap(const std::vector<AgeStanza>& stanzas) const = 0;
    // Why none of `stanzas` is its own, once unwrap() found none: the user's sentence when no
    // identity opens the file. By default, that none of the keys given opens it.
    virtual std::string mismatch(const std::vector<AgeStanza>& stanzas) const;
};
