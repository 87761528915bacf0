#pragma once

#include "ServiceLogin.h"

#include <string>

// A backup of `database` (a path on the server) into `target`, a file of
// this machine ending in ".gbz" (compressed) or ".gbk" (plain). UTF-8.
struct BackupRequest {
    ServiceLogin login;
    std::string database;
    std::string target;
};
