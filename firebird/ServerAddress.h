#pragma once

#include <string>

// What the client library is given to reach `object` (a database path or
// "service_mgr") on `server`: "host:object" or "host/port:object". The
// colons of an IPv6 address would be read as the separator: the address
// goes in brackets.
std::string serverAddress(const std::string& server, const std::string& object);
