#pragma once

// The exit statuses of the command line, as `saverestore --help` lists them.
// Scripts and monitoring tell outcomes apart by these numbers: they never
// change meaning.
namespace ExitStatus {

// The operation is done.
constexpr int done = 0;
// The operation failed or was cancelled; its text is on standard error.
constexpr int failed = 1;
// The command line cannot be carried out as written.
constexpr int badUsage = 2;
// The same for `status`, which answers as a monitoring plugin: a check
// that cannot run is UNKNOWN, not CRITICAL.
constexpr int statusBadUsage = 3;
// A backup was written but its verification failed: it was set aside and
// the previous backup kept.
constexpr int verificationFailed = 3;

} // namespace ExitStatus
