#pragma once

#include "exceptions/Exception.h"

// The command line cannot be carried out as written: an unknown subcommand or
// option, a missing value, a bad --keep, a user, password or master code that
// cannot be had. Ends the program with ExitStatus::badUsage.
class UsageError : public Exception {
public:
    using Exception::Exception;
};
