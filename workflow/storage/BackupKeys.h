#pragma once

#include "backupzip/age/AgeIdentity.h"
#include "backupzip/age/AgeRecipient.h"
#include "backupzip/age/SecretBytes.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The keys of encrypted backups (the age format): the public keys new
// backups are encrypted to, and what opens the backups read. Empty: new
// backups are not encrypted, and an encrypted one cannot be read.
struct BackupKeys {
    std::vector<AgeRecipient> recipients{};
    std::vector<AgeIdentity> identities{};
    // For a backup encrypted with a passphrase (age -p): the passphrase, or
    // where to ask for it when it is needed.
    std::string passphrase{};
    std::function<std::string()> askPassphrase{};
    // The key of one file, kept by the storage that encrypted it in this
    // run: what reads it back when no identity is on the machine.
    std::optional<AgeFileKey> fileKey{};
};
