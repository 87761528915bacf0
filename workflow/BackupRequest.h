#pragma once

#include "firebird/ServiceLogin.h"
#include "workflow/storage/BackupKeys.h"
#include "workflow/storage/PageChain.h"
#include "workflow/storage/StoreOptions.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// A backup of `database` (a path on the server) into `target`, a file of
// this machine or an object of a store ("s3://bucket/key", StorageChoice),
// ending in ".gbz" (compressed), ".gbk" (plain) or ".nbz" (a page-level
// backup, compressed). UTF-8.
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
    // A ".nbz": the level of the page-level backup; none for the incremental
    // rule (PageChain::levelFor), with the two values below.
    std::optional<std::uint32_t> level = 0;
    std::optional<int> fullEveryDays = {};
    std::uint32_t maxLevel = PageChain::defaultMaxLevel;
};
