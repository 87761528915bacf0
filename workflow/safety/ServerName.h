#pragma once

#include <string>

// A server as the user names it ("host" or "host/port"), written one way for
// all the names that mean the same server without asking anyone: the host
// in lower case without a final dot, the loopback's names (localhost,
// 127.0.0.1, ::1) as "localhost", and no port when it is Firebird's own
// (3050, gds_db). Names that only a name service could tell to be one
// server stay apart.
namespace ServerName {

std::string normalised(const std::string& server);

} // namespace ServerName
