/*
 * Sets restores over an existing database beside plain ones and beside the same protection done by
 * hand with gbak and zstd, for one database whose samples were already measured. The contenders
 * are picked by name from the bench, printed as a table, then paired into ratios that are printed
 * and returned to the caller. The selectors at the top cut one phase out of a sample, so that the
 * safety copy can be compared alone as well as within the whole restore.
 */
#include "ProtectionReport.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double safetyOf(const Sample& sample) {
    // at() throws when a sample lacks this part, so a missing phase never passes for zero seconds.
    return sample.parts.at("safety");
}

// What the safety copy's pair by hand takes: gbak's backup and zstd.
double safetyByHand(const Sample& sample) {
    return sample.parts.at("gbak -b") + sample.parts.at("zstd");
}

// The seconds a protected restore adds to a plain one, in the same round.
std::vector<double> addedByRound(const Contender& protectedRestore, const Contender& plain) {
    // Sample i of both contenders is taken as round i; samples beyond the shorter list are
    // dropped. With protected 10, 12, 20 and plain 9, 6, 10 the differences are 1, 6, 10: their
    // median is 6, while the medians themselves differ by 12 - 9 = 3.
    std::vector<double> added;
    for (std::size_t i = 0; i < std::min(protectedRestore.samples.size(), plain.samples.size());
         ++i)
        added.push_back(protectedRestore.samples[i].seconds - plain.samples[i].seconds);
    return added;
}

} // namespace

Targets reportProtection(const std::filesystem::path& database, const DatabaseBench& bench) {
    const std::vector<Contender>& shown = bench.protectedRestores();
    const Contender& protectedRestore = named(shown, "ours <- .gbz, protected");
    const Contender& plain = named(shown, "ours <- .gbz, plain");
    const Contender& byHand = named(shown, "gbak -b, zstd; zstd -d, gbak -rep");
    std::printf("\n== %s: restore over an existing database, %zu runs, seconds\n",
                database.filename().c_str(), protectedRestore.samples.size());
    printContenders("Restore, protected or not", shown, figuresOf(shown));
    std::printf("  the protection adds (median s): %.2f between the medians, %.2f round by "
                "round\n",
                medianOf(protectedRestore, secondsOf) - medianOf(plain, secondsOf),
                median(addedByRound(protectedRestore, plain)));
    // In the calls below the selector for the divisor comes before the one for the dividend:
    // secondsOf, safetyOf divides the safety copy by the whole restore. A target of 0 only shows
    // the ratio.
    Targets targets{database.filename().string(), "Ratios of the protected restore", {}};
    targets.targets = {
        targetOf("protected / plain", 1.6, protectedRestore, plain),
        targetOf("protected / by hand", 1.0, protectedRestore, byHand),
        targetOf("  its safety copy / its whole restore", 0, protectedRestore, protectedRestore,
                 secondsOf, safetyOf),
        targetOf("  its safety copy / plain restore", 0, protectedRestore, plain, secondsOf,
                 safetyOf),
        targetOf("  its safety copy / (gbak -b + zstd) by hand", 0, protectedRestore, byHand,
                 safetyByHand, safetyOf),
    };
    printTargets(targets);
    return targets;
}
