#pragma once

#include "backupzip/age/AgeIdentity.h"
#include "backupzip/age/AgeRecipient.h"

#include <string_view>
#include <vector>

// The recipients files and identity files of age, as text: one key per line; blank lines
// and lines starting with '#' (age-keygen's comments) are skipped, a line may end in CR LF.
// Any other line that is no key, or a text with no key at all, throws AgeError naming the
// line, never quoting it. The caller reads the file and checks who may read it.
class AgeKeyFile {
public:
    static std::vector<AgeRecipient> recipients(std::string_view text);
    static std::vector<AgeIdentity> identities(std::string_view text);
};
