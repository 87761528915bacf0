#pragma once

#include "DatabaseBench.h"

#include <filesystem>
#include <string>
#include <vector>

// One of our operations against its command line pair. Both sides do the
// same server work, whose time varies most on a shared machine, so the ratio
// is also given with gbak alone's median for that share on both sides: what
// is left is the program's own work against the command line tool. And as
// the median of the ratios within each round, where both sides ran a minute
// apart at most: the server's slow and fast spells then weigh on both alike.
struct Comparison {
    const char* what;
    double target;
    double ratio;      // of the medians
    double sameServer; // with gbak alone's median for the server's share
    double byRound;    // median of the ratios within each round
};

// What the summary keeps of one database.
struct Outcome {
    std::string name;
    double gbkMegabytes = 0;
    std::vector<Comparison> comparisons;
    // After the server's last line: the program's own work and its clean-up.
    double ownWorkGbz = 0, ownWorkGbk = 0, zstdSeconds = 0, cpSeconds = 0;
    double decompressSeconds = 0, zstdDecompressSeconds = 0;
    double idle = 0, peakGbz = 0, peakGbk = 0, peakRestore = 0;
};

// Prints the medians, ratios, phases and memory of one database; returns
// what the summary needs of it.
Outcome report(const std::filesystem::path& database, const DatabaseBench& bench, int runs);

// Every target, met or missed, for every database.
void summarize(const std::vector<Outcome>& outcomes);
