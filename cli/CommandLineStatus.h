#pragma once

#include "cli/CommandLineArguments.h"

#include <ostream>

// `saverestore status`: how the backups of each database of the history
// stand (BackupStatus), as a monitoring plugin answers: one line, or with
// --json one JSON object, and the state as the exit status (0 OK,
// 1 WARNING, 2 CRITICAL, 3 UNKNOWN; UNKNOWN too for a history that cannot be
// read, and for a command line that cannot be carried out, which
// CommandLineRun answers). --database takes "server:path" or
// "server:stock.fdb" as the line prints it, any name of that server.
namespace CommandLineStatus {

// --max-age, or the setting MaxBackupAgeHours, is the age allowed.
int run(const CommandLineArguments& arguments, std::ostream& out);

} // namespace CommandLineStatus
