#pragma once

#include "exceptions/Exception.h"

// A failure of the settings store: a value that it refuses to store, or that
// cannot be read back as text.
class ERegistryException : public Exception {
public:
    using Exception::Exception;
};
