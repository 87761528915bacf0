#pragma once

#include "firebird/ServiceLogin.h"

#include <optional>
#include <string>

// What a database's header page says of its page-level backups, read
// through the server's statistics service (gstat -h): the GUID of the last
// one taken, whatever its level, and whether a backup holds its pages now.
//
// Firebird 3.0.11 stops answering for good after a page-level backup fails
// once it has locked the database: a level whose previous level is not in
// the database's history, a file it cannot create. The level asked for is
// therefore checked against this before the server is asked for it.
struct DatabaseBackupState {
    // Empty when no page-level backup was ever taken of this database (a
    // logical restore makes a database without).
    std::string lastGuid{};
    // "backup lock" or "merge" among its attributes.
    bool locked = false;

    // Throws EIBClientError / EIBInterBaseError (isc_io_error: no such
    // database).
    static DatabaseBackupState read(const ServiceLogin& login, const std::string& database);
    // The same from the lines of the header's statistics.
    static DatabaseBackupState fromLine(DatabaseBackupState state, const std::string& line);
};
