#pragma once

#include "firebird/ServiceLogin.h"

#include <string>

// Whether a database is there, whole and open to all: its header page, read
// through the server's statistics service, shows no shutdown. A restore the
// server has not finished leaves its database shut down, or no database.
class DatabaseStatus {
public:
    // False when the database is missing, unreadable or shut down, and when
    // the server cannot be asked.
    static bool isOnline(const ServiceLogin& login, const std::string& database) noexcept;
};
