#pragma once

#include "cli/CommandLineArguments.h"
#include "firebird/ServiceLogin.h"

// Who the command line connects as. The user comes from --user, or else from
// ISC_USER; the password from the file --password-file names (SecretFile),
// or else from ISC_PASSWORD: never from an argument, which anyone may read
// in the list of processes. Throws UsageError when either is missing.
class CommandLineLogin {
public:
    static ServiceLogin from(const CommandLineArguments& arguments);
};
