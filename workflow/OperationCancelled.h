#pragma once

#include "exceptions/Exception.h"

// An operation stopped because its observer asked it to; whatever it was
// about to change is as it was.
class OperationCancelled : public Exception {
public:
    using Exception::Exception;
};
