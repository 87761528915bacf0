#pragma once

#include "backupzip/age/AgeRecipient.h"
#include "backupzip/age/SecretBytes.h"

#include <optional>
#include <string>
#include <string_view>

// A private key of age, "AGE-SECRET-KEY-1..." (X25519): what opens a backup. The secret
// is wiped when the identity goes (SecretBytes).
class AgeIdentity {
public:
    using Secret = SecretBytes<32>;

    static AgeIdentity generate();
    // Throws AgeError when `text` is no "AGE-SECRET-KEY-1..." key; the message never quotes it.
    static AgeIdentity parse(std::string_view text);
    // The secret key as age writes it, in capitals.
    std::string text() const;
    AgeRecipient recipient() const { return AgeRecipient(publicKey_); }

    // X25519 of this secret and another's public share; empty when the result is all zero
    // (a share of low order, which a sound sender never makes).
    std::optional<Secret> sharedSecret(const AgeRecipient::Key& share) const;

private:
    explicit AgeIdentity(const Secret& secret);

    Secret secret_;
    AgeRecipient::Key publicKey_;
};
