#pragma once

#include "BenchFigures.h"
#include "DatabaseBench.h"

#include <filesystem>

// Prints the command line's backup and restore of one database against the
// window's; returns its targets for the summary.
Targets reportCommandLine(const std::filesystem::path& database, const DatabaseBench& bench);
