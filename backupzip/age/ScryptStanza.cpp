/*
 * Wraps a file key under a passphrase and unwraps it. Both ways go through stanzaKey(), which runs
 * scrypt over the passphrase and the labelled salt, and the resulting StanzaKey seals or opens the
 * body. The salt and the work factor travel as the stanza's two arguments, so unwrap() checks them
 * before it spends any work.
 */
#include "backupzip/age/ScryptStanza.h"

#include "backupzip/age/AgeError.h"
#include "backupzip/age/Base64.h"
#include "backupzip/age/StanzaKey.h"

#include <algorithm>
#include <charconv>
#include <sodium.h>
#include <string>

namespace {

constexpr std::string_view label = "age-encryption.org/v1/scrypt";
constexpr std::size_t saltSize = 16;
constexpr std::uint32_t blockSize = 8;
constexpr std::uint32_t parallelism = 1;

StanzaKey stanzaKey(std::span<const unsigned char> passphrase, std::span<const unsigned char> salt,
                    int logN) {
    std::string fullSalt(label);
    fullSalt.append(reinterpret_cast<const char*>(salt.data()), salt.size());
    SecretBytes<32> key;
    // Memory is 128 * N * blockSize bytes: logN 18 takes 256 MiB, and each step more doubles it
    // and the time. A failure here is reported apart from a wrong passphrase.
    if (crypto_pwhash_scryptsalsa208sha256_ll(
            passphrase.data(), passphrase.size(),
            reinterpret_cast<const unsigned char*>(fullSalt.data()), fullSalt.size(),
            std::uint64_t{1} << logN, blockSize, parallelism, key.data(), key.size()) != 0)
        throw AgeError("la phrase secrète ne peut être dérivée : mémoire insuffisante pour "
                       "un facteur de travail de 2^" +
                       std::to_string(logN));
    return StanzaKey(key);
}

// age writes the work factor in decimal, without leading zeros; 0 for what is no such number.
int logNOf(std::string_view text) {
    int logN = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), logN);
    // Refuses "", "18x", "018" and numbers too large for an int. "-5" does parse, and unwrap()
    // turns it away as not positive.
    if (error != std::errc() || end != text.data() + text.size() || text.starts_with('0'))
        return 0;
    return logN;
}

} // namespace

AgeStanza ScryptStanza::wrap(const AgeFileKey& fileKey, std::span<const unsigned char> passphrase,
                             int logN) {
    if (logN < 1 || logN > logNLimit)
        throw AgeError("facteur de travail de la phrase secrète hors des bornes (1 à " +
                       std::to_string(logNLimit) + ")");
    // A fresh salt for each wrap gives each file key its own stanza key, which StanzaKey's fixed
    // nonce requires.
    std::array<unsigned char, saltSize> salt;
    randombytes_buf(salt.data(), salt.size());
    return {.type = std::string(type),
            .args = {Base64::encode(salt), std::to_string(logN)},
            .body = stanzaKey(passphrase, salt, logN).seal(fileKey)};
}

std::optional<AgeFileKey> ScryptStanza::unwrap(const AgeStanza& stanza,
                                               std::span<const unsigned char> passphrase,
                                               int maxLogN) {
    const std::optional<std::vector<unsigned char>> salt =
        stanza.args.size() == 2 ? Base64::decode(stanza.args[0]) : std::nullopt;
    // The count is tested again before args[1] is read; 0 marks a bad factor for the check below.
    const int logN = stanza.args.size() == 2 ? logNOf(stanza.args[1]) : 0;
    if (!salt || salt->size() != saltSize || logN <= 0 || stanza.body.size() != StanzaKey::bodySize)
        throw AgeError::badHeader("destinataire scrypt mal écrit");
    // The lower limit wins: a maxLogN of 40 still allows only 30. This comes before the
    // derivation, whose cost the header would otherwise set.
    const int allowed = std::min(maxLogN, logNLimit);
    if (logN > allowed)
        throw AgeError("le fichier chiffré demande un travail de 2^" + std::to_string(logN) +
                       " pour sa phrase secrète, plus que les 2^" + std::to_string(allowed) +
                       " permis");
    return stanzaKey(passphrase, *salt, logN).open(stanza.body);
}

const AgeStanza* ScryptStanza::find(const std::vector<AgeStanza>& stanzas) {
    const auto stanza = std::find_if(stanzas.begin(), stanzas.end(),
                                     [](const AgeStanza& one) { return one.type == type; });
    if (stanza == stanzas.end())
        return nullptr;
    // Counts all stanzas, so a second scrypt stanza is refused as well as one of another type.
    if (stanzas.size() != 1)
        throw AgeError::badHeader("un destinataire par phrase secrète doit y être seul");
    // Points into the caller's vector, and is valid only while that stays unchanged.
    return &*stanza;
}
