/*
 * Makes X25519 identities from random bytes or from their Bech32 text, and writes them back as
 * text. Both factories fill a Secret and pass it to the private constructor, which derives the
 * public key once, so that recipient() only has to hand it over.
 */
#include "backupzip/age/AgeIdentity.h"

#include "backupzip/age/AgeError.h"
#include "backupzip/age/Bech32.h"
#include "backupzip/age/Sodium.h"

#include <algorithm>
#include <sodium.h>

namespace {

constexpr std::string_view hrp = "age-secret-key-";

} // namespace

AgeIdentity::AgeIdentity(const Secret& secret) : secret_(secret), publicKey_{} {
    crypto_scalarmult_base(publicKey_.data(), secret_.data());
}

AgeIdentity AgeIdentity::generate() {
    Sodium::start();
    Secret secret;
    randombytes_buf(secret.data(), secret.size());
    return AgeIdentity(secret);
}

AgeIdentity AgeIdentity::parse(std::string_view text) {
    Sodium::start();
    Bech32::Decoded decoded = Bech32::decode(text);
    Secret secret;
    const bool fits = decoded.data.size() == secret.size();
    if (fits)
        std::copy(decoded.data.begin(), decoded.data.end(), secret.data());
    // The decoded bytes are wiped before either check below can throw, so that a refused key does
    // not stay in this vector. Hence the length is noted in `fits` first and reported only
    // afterwards.
    sodium_memzero(decoded.data.data(), decoded.data.size());
    if (decoded.hrp != hrp)
        throw AgeError::badKey("une clé secrète commence par « AGE-SECRET-KEY-1 »");
    if (!fits)
        throw AgeError::badKey("clé secrète de longueur fausse");
    return AgeIdentity(secret);
}

std::string AgeIdentity::text() const {
    std::string text = Bech32::encode(hrp, secret_.bytes());
    // ASCII only, whatever the locale.
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        // Only a to z change; digits and hyphens pass as they are.
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return text;
}

std::optional<AgeIdentity::Secret> AgeIdentity::sharedSecret(const AgeRecipient::Key& share) const {
    Secret shared;
    // libsodium refuses (-1) exactly when the result is all zero.
    if (crypto_scalarmult(shared.data(), secret_.data(), share.data()) != 0)
        return std::nullopt;
    return shared;
}
