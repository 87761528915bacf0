/*
 * Picks what opens an age file in a fixed order, identities, then the file's own key, then a
 * passphrase, and throws KeyNeeded when none applies.
 */
#include "workflow/storage/AgeOpening.h"

#include "workflow/storage/KeyNeeded.h"

AgeDecryptor AgeOpening::open(std::span<const char> fileStart) {
    // Kept for again(), which is not given the file's start.
    withPassphrase_ = AgeDecryptor::needsPassphrase(fileStart);
    return decryptor();
}

AgeDecryptor AgeOpening::again(const AgeDecryptor& first) {
    return first.opened() ? AgeDecryptor::withFileKey(first.fileKey()) : decryptor();
}

AgeDecryptor AgeOpening::decryptor() {
    if (!keys_.identities.empty())
        return AgeDecryptor(keys_.identities);
    if (keys_.fileKey)
        return AgeDecryptor::withFileKey(*keys_.fileKey);
    // A non-empty answer stays in keys_, so later calls do not ask.
    if (withPassphrase_ && keys_.passphrase.empty() && keys_.askPassphrase)
        keys_.passphrase = keys_.askPassphrase();
    if (withPassphrase_ && !keys_.passphrase.empty())
        return AgeDecryptor::withPassphrase(keys_.passphrase);
    throw KeyNeeded();
}
