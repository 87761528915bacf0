/*
 * Writes an age header and computes or checks its MAC. write() and macMatches() both go through
 * macOf(), over the same span of text: everything up to and including `---`, without the space and
 * the MAC after it.
 */
#include "backupzip/age/AgeHeader.h"

#include "backupzip/age/Base64.h"
#include "backupzip/age/Hkdf.h"
#include "backupzip/age/HmacSha256.h"

#include <sodium.h>

std::string AgeHeader::write(const std::vector<AgeStanza>& stanzas, const AgeFileKey& fileKey) {
    std::string header(versionLine);
    header += '\n';
    for (const AgeStanza& stanza : stanzas)
        stanza.appendTo(header);
    header += macStart;
    const SecretBytes<macSize> mac = macOf(fileKey, header);
    header += ' ';
    header += Base64::encode(mac.bytes());
    header += '\n';
    return header;
}

bool AgeHeader::macMatches(const AgeFileKey& fileKey, std::string_view macInput, const Mac& mac) {
    const SecretBytes<macSize> expected = macOf(fileKey, macInput);
    // Compares in constant time, so that the duration does not tell how many bytes matched.
    return sodium_memcmp(expected.data(), mac.data(), macSize) == 0;
}

SecretBytes<AgeHeader::macSize> AgeHeader::macOf(const AgeFileKey& fileKey,
                                                 std::string_view macInput) {
    const Hkdf::Key key = Hkdf::derive({}, fileKey.bytes(), "header");
    HmacSha256 hmac(key.bytes());
    hmac.update(macInput);
    return hmac.result();
}
