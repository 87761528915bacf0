/*
 * Reads the text of a key file into recipients or identities, through one template that takes the
 * parser as a parameter. Blank lines and `#` lines are skipped but still counted, and the first
 * key that fails to parse ends the reading with its line number.
 */
#include "backupzip/age/AgeKeyFile.h"

#include "backupzip/age/AgeError.h"

#include <string>

namespace {

// Parses each key line of `text` with `parse`; `what` names the keys for a file with none.
template <typename Key, typename Parse>
std::vector<Key> keysOf(std::string_view text, Parse parse, std::string_view what) {
    std::vector<Key> keys;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        // Removed before the blank test, so that an empty line ending in CR LF is skipped too.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.empty() || line.starts_with('#'))
            continue;
        try {
            keys.push_back(parse(line));
        } catch (const AgeError& error) {
            // detail() drops the common start of a badKey() text, which badKeyAt() replaces with
            // its own.
            throw AgeError::badKeyAt(number, error.detail());
        }
    }
    if (keys.empty())
        throw AgeError::badKey("le fichier ne contient " + std::string(what));
    return keys;
}

} // namespace

std::vector<AgeRecipient> AgeKeyFile::recipients(std::string_view text) {
    return keysOf<AgeRecipient>(text, AgeRecipient::parse, "aucune clé publique");
}

std::vector<AgeIdentity> AgeKeyFile::identities(std::string_view text) {
    return keysOf<AgeIdentity>(text, AgeIdentity::parse, "aucune clé secrète");
}
