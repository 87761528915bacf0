#pragma once

#include "firebird/ServiceLogin.h"
#include "workflow/storage/BackupKeys.h"
#include "workflow/storage/StoreOptions.h"

#include <functional>
#include <string>

// A backup of `database` (a path on the server) into `target`, a file of
// this machine or an object of a store ("s3://bucket/key", StorageChoice),
// ending in ".gbz" (compressed) or ".gbk" (plain). UTF-8.
// With verify, the backup replaces the target only once it has been
// restored and found whole (BackupVerification).
struct BackupRequest {
    ServiceLogin login;
    std::string database;
    std::string target;
    bool verify = false;
    // Called with the new backup file before it is verified; tests damage it
    // here, as a disk or a network might.
    std::function<void(const std::string& written)> beforeVerification = {};
    // Encrypts the backup to its recipients; its identities open it for the
    // verification.
    BackupKeys keys = {};
    // For a target in an object store.
    StoreOptions store = {};
};
