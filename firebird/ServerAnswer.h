#pragma once

#include "firebird/ServiceLogin.h"

// Whether a server still answers: its service manager takes a connection
// within `timeoutSeconds`. Firebird 3.0.11 stops answering for good after a
// page-level backup that failed on a file already there; the caller of a
// failed call then tells the user so rather than leaving them to find out.
class ServerAnswer {
public:
    static constexpr int timeoutSeconds = 10;

    static bool answers(const ServiceLogin& login, int timeout = timeoutSeconds) noexcept;
};
