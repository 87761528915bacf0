#pragma once

#include "exceptions/Exception.h"

// A chain of page-level backups refused by PageChain before the server is
// asked anything: a level missing, a file of the chain it would replace, a
// server of another major version. The text says why and what to do.
class ChainRefused : public Exception {
public:
    using Exception::Exception;
};
