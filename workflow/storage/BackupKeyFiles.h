#pragma once

#include "backupzip/age/AgeIdentity.h"
#include "backupzip/age/AgeRecipient.h"

#include <string>
#include <vector>

// The files of keys of encrypted backups, in age's formats: a recipients
// file (public keys "age1...") and an identity file (private keys, which
// only its owner may read, as the password file).
class BackupKeyFiles {
public:
    // Throw std::runtime_error (AgeError for a line that is no key) with a
    // sentence naming the file.
    static std::vector<AgeRecipient> recipients(const std::string& path);
    static std::vector<AgeIdentity> identities(const std::string& path);
};
