#pragma once

#include "workflow/storage/BackupKeys.h"
#include "firebird/ServiceLogin.h"

#include <string>

// A restore of the backup file `source` (of this machine) over `database`
// (a path on the server), which it replaces. noIndex restores without
// indexes and validity checks, only to rescue data. UTF-8.
struct RestoreRequest {
    ServiceLogin login;
    std::string source;
    std::string database;
    bool noIndex = false;
    // What opens an encrypted backup.
    BackupKeys keys = {};
};
