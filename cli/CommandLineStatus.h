#pragma once

#include "cli/CommandLineArguments.h"

#include <ostream>

// `saverestore status`: how the backups of each database of the history
// stand (BackupStatus), as a monitoring plugin answers: one line, or with
// --json one JSON object, and the state as the exit status (0 OK,
// 1 WARNING, 2 CRITICAL, 3 UNKNOWN).
namespace CommandLineStatus {

// --max-age, or the setting MaxBackupAgeHours, is the age allowed.
int run(const CommandLineArguments& arguments, std::ostream& out);

} // namespace CommandLineStatus
