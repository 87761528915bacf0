#pragma once

#include "firebird/ServiceLogin.h"

#include <string>

// The version of the server that keeps `database`, as it names itself
// ("LI-V3.0.11.33637"): a page-level backup restores only on the same
// major version and platform. Empty when it cannot be asked.
class ServerVersion {
public:
    static std::string of(const ServiceLogin& login, const std::string& database) noexcept;
};
