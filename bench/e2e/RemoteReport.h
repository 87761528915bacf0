#pragma once

#include "BenchFigures.h"
#include "RemoteBench.h"

#include <filesystem>

// Prints the program's backup and restore on a database of the second
// server against gbak streaming or using the server's disk; returns the
// targets of the program that ran, for the summary.
Targets reportRemote(const std::filesystem::path& database, const RemoteBench& bench);
