#pragma once

#include "exceptions/Exception.h"

// An operation refused before anything starts, for what its request asks
// (a target in the working folder, an option its kind of backup has not):
// nothing was read, written or dropped. The text says why, for any face.
class RequestRefused : public Exception {
public:
    using Exception::Exception;
};
