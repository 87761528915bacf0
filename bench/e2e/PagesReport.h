#pragma once

#include "BenchFigures.h"
#include "PagesBench.h"

#include <filesystem>

// The page-level backups and restores against the logical ones, and the
// restore protected by a page-level safety copy against the plain one.
Targets reportPages(const std::filesystem::path& database, const PagesBench& bench);
