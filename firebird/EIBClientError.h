#pragma once

#include "exceptions/Exception.h"

// A failure found on the client side, before or instead of a server error.
class EIBClientError : public Exception {
public:
    using Exception::Exception;
};
