#pragma once

#include "firebird/ServiceLogin.h"

#include <string>

// Drops a scratch database through its server, which deletes its files.
// A restore cut short (its client killed) leaves the database it was making
// shut down, and may still hold it for a moment: it is brought back online
// through the service manager, and the drop tried again for a few seconds.
// Throws EIBInterBaseError with the
// server's text and code (isc_io_error when there is no such file),
// EIBClientError as DatabaseAttachment does. `timeoutSeconds` bounds the
// wait for a server that does not answer.
void dropDatabase(const ServiceLogin& login, const std::string& database, int timeoutSeconds);
