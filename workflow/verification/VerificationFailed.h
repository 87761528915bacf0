#pragma once

#include "exceptions/Exception.h"

// A backup was written but did not restore as it should: the previous
// backup file was kept, the new one set aside under another name.
class VerificationFailed : public Exception {
public:
    using Exception::Exception;
};
