#pragma once

#include "firebird/ServiceLogin.h"
#include "workflow/storage/BackupKeys.h"
#include "workflow/storage/StoreOptions.h"

#include <string>

// A restore of the backup `source` (a file of this machine, or an object of
// a store: "s3://bucket/key", StorageChoice) over `database`
// (a path on the server), which it replaces. noIndex restores without
// indexes and validity checks, only to rescue data. UTF-8.
struct RestoreRequest {
    ServiceLogin login;
    std::string source;
    std::string database;
    bool noIndex = false;
    // What opens an encrypted backup.
    BackupKeys keys = {};
    // For a source in an object store.
    StoreOptions store = {};
};
