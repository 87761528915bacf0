/*
 * Turns the samples PagesBench has collected into two tables, a line of sizes and a list of
 * ratios, which it prints and returns. Contenders are looked up by name, so a name changed in
 * makeBackups() or makeRestores() must change here too. Times and sizes come from the same
 * samples, so measure() has to run first.
 */
#include "PagesReport.h"

#include <cstdio>

namespace {

double sizeOf(const Sample& sample) {
    // at() throws when the entry is missing: backup() of PagesBench sets it and restore() does
    // not, so this figure suits backups.
    return sample.parts.at("MB");
}

} // namespace

Targets reportPages(const std::filesystem::path& database, const PagesBench& bench) {
    const std::vector<Contender>& backups = bench.backups();
    const std::vector<Contender>& restores = bench.restores();
    const Contender& logical = named(backups, "saverestore backup -> .gbz");
    const Contender& level0 = named(backups, "saverestore backup -> .nbz level 0");
    const Contender& level1 = named(backups, "saverestore backup -> .nbz level 1, 1 % changed");
    const Contender& restoreGbz = named(restores, "saverestore restore <- .gbz");
    const Contender& restoreChain = named(restores, "saverestore restore <- .nbz levels 0 + 1");
    const Contender& protectedRestore = named(restores, "saverestore restore <- .gbz, protected");
    std::printf("\n== %s: page-level backups, %zu runs, seconds (level 1 after %lld rows of %s "
                "changed in one range)\n",
                database.filename().c_str(), logical.samples.size(), bench.changedRows(),
                bench.table().c_str());
    printContenders("Backup, logical or page-level", backups, figuresOf(backups));
    printContenders("Restore", restores, figuresOf(restores));
    // Level 1 gets a second decimal: 0.04 MB would show as 0.0 with one.
    std::printf("  sizes (median MB): .gbz %.1f, level 0 %.1f, level 1 %.2f\n",
                medianOf(logical, sizeOf), medianOf(level0, sizeOf), medianOf(level1, sizeOf));
    Targets targets{database.filename().string(), "Page-level backups", {}};
    // Each ratio puts the first contender over the second: 4 s against 10 s is 0.4.
    targets.targets = {
        targetOf("level 0 .nbz / .gbz backup", 0.5, level0, logical),
        targetOf("level 1 .nbz (1 % changed) / .gbz backup", 0.10, level1, logical),
        targetOf("restore of levels 0 + 1 / .gbz restore", 0.25, restoreChain, restoreGbz),
        targetOf("protected restore (page-level copy) / plain", 1.15, protectedRestore, restoreGbz),
        targetOf("  level 0 size / .gbz size", 0, level0, logical, sizeOf, sizeOf),
    };
    printTargets(targets);
    return targets;
}
