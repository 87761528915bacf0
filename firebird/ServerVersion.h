#pragma once

#include "firebird/ServiceLogin.h"

#include <string>

// The version of the server that keeps `database`, as it names itself
// ("LI-V3.0.11.33637 Firebird 3.0"): a page-level backup restores only on the same
// major version and platform. Empty when it cannot be asked.
class ServerVersion {
public:
    static std::string of(const ServiceLogin& login, const std::string& database) noexcept;
    // The same asked of the service manager, where no database is there yet
    // ("LI-V4.0.5.3140 Firebird 4.0"). Throws EIBInterBaseError when the
    // server cannot be asked.
    static std::string ofServer(const ServiceLogin& login);
    // Whether a page-level backup of the server `made` restores on the
    // server `target`: the same platform and major version.
    static bool sameLine(const std::string& made, const std::string& target);
};
