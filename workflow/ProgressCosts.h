#pragma once

// What each kind of work costs, in seconds of a 2-core machine, so that the
// phases of an operation can be weighed against each other. Measured on the
// benchmark databases (bench/progress/README.md); only their ratios matter.
namespace ProgressCosts {

// The server's backup, per byte of the plain backup (compression runs
// alongside it).
inline constexpr double kBackupPerByte = 1.8e-8;
// Unpacking a .gbz into the working file, per byte of the plain backup.
inline constexpr double kUnpackPerByte = 1.5e-9;
// The server's restore: each line of its output stands for an object
// committed on its own; each byte of table data; and the indexes built at
// the end, as a share of the data's cost.
inline constexpr double kRestorePerLine = 0.04;
inline constexpr double kRestorePerByte = 2.0e-8;
inline constexpr double kIndexShare = 0.3;

} // namespace ProgressCosts
