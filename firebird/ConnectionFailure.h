#pragma once

#include "firebird/EIBInterBaseError.h"

// Whether the server could not be reached, went away, or would not let the
// user in: a failure that says nothing of the database asked for.
bool isConnectionFailure(const EIBInterBaseError& error);
