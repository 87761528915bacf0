#pragma once

#include "firebird/ServiceConnection.h"
#include "firebird/ServiceLogin.h"

#include <string>
#include <vector>

// The server's online validation of a database (isc_action_svc_validate):
// every page of its tables and indexes read and checked, nothing mended.
// Returns the output lines that report a fault ("Error: Data page 200
// {sequence 8}, line 10 is bad", "Relation 128 (T) : 1 ERRORS found"), none
// for a sound database. Throws EIBClientError / EIBInterBaseError when the
// validation cannot run.
class DatabaseValidation {
public:
    static std::vector<std::string> faults(const ServiceLogin& login, const std::string& database,
                                           const ServiceConnection::FetchHook& beforeFetch = {});
};
