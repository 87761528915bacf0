#pragma once

#include "Exception.h"

// A failure reported by the server or the client library through a status
// vector; the message is the client library's own text for it.
class EIBInterBaseError : public Exception {
public:
    using Exception::Exception;
};
