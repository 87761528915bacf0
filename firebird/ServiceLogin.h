#pragma once

#include <string>

// Who connects to which server's service manager. Texts are UTF-8.
struct ServiceLogin {
    std::string server;
    std::string user;
    std::string password;
};
