#pragma once

#include "workflow/storage/BackupKeys.h"

class CommandLineArguments;

// The keys of encrypted backups the command line names: --encrypt-to and
// --recipients-file (age's recipients file), --identity (an age identity
// file, kept from others as the password file is).
class CommandLineKeys {
public:
    // Throws UsageError for a file that cannot be read or a key that is none.
    static BackupKeys from(const CommandLineArguments& arguments);
};
