#pragma once

#include "firebird/ServiceLogin.h"

#include <cstdint>
#include <optional>
#include <string>

// The bytes a database's pages take on its server (pages allocated times
// the page size), asked of the database itself. A hint for estimates:
// nothing when the database cannot be opened or the library cannot ask.
class DatabaseSize {
public:
    static std::optional<std::uint64_t> bytes(const ServiceLogin& login,
                                              const std::string& database) noexcept;
};
