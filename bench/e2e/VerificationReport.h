#pragma once

#include "BenchFigures.h"
#include "DatabaseBench.h"

#include <filesystem>

// Prints the verified backup of one database against gbak's backup followed
// by its restore, and against the longer of the two and our plain backup;
// returns its targets for the summary.
Targets reportVerification(const std::filesystem::path& database, const DatabaseBench& bench);
