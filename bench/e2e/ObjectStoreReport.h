#pragma once

#include "BenchFigures.h"
#include "DatabaseBench.h"

#include <filesystem>

// Prints the command line's backup to and restore from the object store
// against the same with a local file; returns its targets for the summary.
Targets reportObjectStore(const std::filesystem::path& database, const DatabaseBench& bench);
