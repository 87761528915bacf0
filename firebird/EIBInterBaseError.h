#pragma once

#include "exceptions/Exception.h"

// A failure reported by the server or the client library through a status
// vector; the message is the client library's own text for it, code() the
// vector's first error code (isc_login, isc_io_error, ...), 0 when unknown.
class EIBInterBaseError : public Exception {
public:
    explicit EIBInterBaseError(const std::string& message, long code = 0)
        : Exception(message), code_(code) {}

    long code() const noexcept { return code_; }

private:
    long code_;
};
