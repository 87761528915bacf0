#pragma once

#include "firebird/EIBClientError.h"

#include <string>

// The server cut the database's path it keeps in a backup (over 255 bytes):
// the backup would not restore. Carries the database as it was named.
class DatabasePathCut : public EIBClientError {
public:
    explicit DatabasePathCut(std::string database)
        : EIBClientError("database path cut by the server in its backup: " + database),
          database_(std::move(database)) {}
    const std::string& database() const noexcept { return database_; }

private:
    std::string database_;
};
