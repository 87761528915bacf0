#pragma once

#include "BenchFigures.h"

#include <filesystem>

// The restore over an existing database, which first takes a safety copy of
// it, against the same restore to a path where no database is, and against
// the same protection done with gbak and zstd by hand; with the safety
// copy's own share.
Targets reportProtection(const std::filesystem::path& database, const DatabaseBench& bench);
