#pragma once

#include "backupzip/age/SecretBuffer.h"
#include "backupzip/age/StanzaIdentity.h"

// A passphrase: it opens the scrypt stanza of a header, which must be alone there. The
// passphrase is wiped when the identity goes.
class ScryptIdentity : public StanzaIdentity {
public:
    // A stanza asking more work than 2^maxLogN is refused.
    ScryptIdentity(SecretBuffer passphrase, int maxLogN);

    std::optional<AgeFileKey> unwrap(const std::vector<AgeStanza>& stanzas) const override;
    std::string mismatch(const std::vector<AgeStanza>& stanzas) const override;

private:
    SecretBuffer passphrase_;
    int maxLogN_;
};
