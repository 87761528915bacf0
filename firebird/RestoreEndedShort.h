#pragma once

#include "firebird/EIBClientError.h"

#include <string>

// The server ended a restore's output without having finished it: the backup
// ends early or cannot be read, and the database is only half restored. A
// fact, not a sentence: backup() names the backup as the request did (its
// name, or the file on the server's side), and the workflow words it.
class RestoreEndedShort : public EIBClientError {
public:
    explicit RestoreEndedShort(const std::string& backup)
        : EIBClientError("restore ended short: " + backup), backup_(backup) {}

    const std::string& backup() const noexcept { return backup_; }

private:
    std::string backup_;
};
