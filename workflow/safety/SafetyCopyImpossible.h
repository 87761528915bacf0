#pragma once

#include "exceptions/Exception.h"

// The database a restore would replace exists but cannot be backed up
// (damaged, locked): its text is the server's reason.
class SafetyCopyImpossible : public Exception {
public:
    using Exception::Exception;
};
