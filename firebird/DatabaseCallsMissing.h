#pragma once

#include "firebird/EIBClientError.h"

// The client library loaded lacks the calls that attach to a database, ask
// it and drop it (an old or partial one): only its service manager can be
// reached. A fact, not a sentence; the workflow words it.
class DatabaseCallsMissing : public EIBClientError {
public:
    DatabaseCallsMissing() : EIBClientError("client library without the database calls") {}
};
