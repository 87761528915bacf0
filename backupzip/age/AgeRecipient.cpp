/*
 * Converts a public key between its Bech32 text and its 32 bytes, with the checksum left to Bech32
 * and the prefix and length checked here.
 */
#include "backupzip/age/AgeRecipient.h"

#include "backupzip/age/AgeError.h"
#include "backupzip/age/Bech32.h"

#include <algorithm>

namespace {

constexpr std::string_view hrp = "age";

} // namespace

AgeRecipient AgeRecipient::parse(std::string_view text) {
    const Bech32::Decoded decoded = Bech32::decode(text);
    if (decoded.hrp != hrp)
        throw AgeError::badKey("une clé publique commence par « age1 »");
    // Must precede the copy: the array holds exactly 32 bytes, and std::copy would run past it.
    if (decoded.data.size() != keySize)
        throw AgeError::badKey("clé publique de longueur fausse");
    Key key;
    std::copy(decoded.data.begin(), decoded.data.end(), key.begin());
    return AgeRecipient(key);
}

std::string AgeRecipient::text() const {
    return Bech32::encode(hrp, key_);
}
