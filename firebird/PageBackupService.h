#pragma once

#include "firebird/ServiceConnection.h"
#include "firebird/ServiceHooks.h"
#include "firebird/ServiceLogin.h"

#include <cstdint>
#include <string>
#include <vector>

// The server's page-level backups (nbackup): the backup of one level into a
// file on the server's side, and the restore of a chain of them into a new
// database. The database's ON CONNECT triggers do not run. Throws
// EIBClientError / EIBInterBaseError; Firebird 3.0.11 may stop answering
// after one of them, which the caller asks ServerAnswer.
class PageBackupService {
public:
    struct Backup {
        std::string database{};
        // A path on the server's side that must not exist: Firebird 3.0.11
        // stops answering after it fails on a file already there.
        std::string serverFile{};
        // 0: every page; N: the pages changed since the last backup of level
        // N - 1.
        std::uint32_t level = 0;
    };

    struct Restore {
        // On the server's side, level 0 first, each the next level of the
        // one before.
        std::vector<std::string> serverFiles{};
        // Must not exist.
        std::string database{};
    };

    using Hooks = ServiceHooks;

    static void backUp(const ServiceLogin& login, const Backup& backup, const Hooks& hooks);
    static void restore(const ServiceLogin& login, const Restore& restore, const Hooks& hooks);
};
