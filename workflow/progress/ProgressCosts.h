#pragma once

// What each kind of work costs, in seconds of a 2-core machine, so that the
// phases of an operation and the tables of a restore can be weighed against
// each other. Measured on the benchmark databases (bench/progress/README.md);
// only their ratios matter.
namespace ProgressCosts {

// A backup's start: the connection and the server's first lines.
inline constexpr double backupStart = 0.15;
// The server's backup, per byte of the plain backup (compression runs
// alongside it).
inline constexpr double backupPerByte = 1.7e-8;
// Unpacking a .gbz into the working file, per byte of the plain backup.
inline constexpr double unpackPerByte = 1.0e-9;
// The server's restore: each line of its output (an object committed), each
// byte and each record of a table's data, and each record of a table for
// each of its indexes, built at the end.
inline constexpr double restorePerLine = 0.0015;
inline constexpr double restorePerByte = 4.2e-9;
inline constexpr double restorePerRecord = 1.9e-6;
inline constexpr double indexPerRecord = 0.8e-6;
// A restore known only by its size: all of the above per byte of backup.
inline constexpr double restoreAllInPerByte = 3.0e-8;

} // namespace ProgressCosts
