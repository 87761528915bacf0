/*
 * Prints the times and peak memory of contenders a DatabaseBench has already measured, a backup
 * and a restore each with a local file and with the store, and returns two ratios of store to
 * local. It runs nothing itself, so measure() must have filled the samples first.
 */
#include "ObjectStoreReport.h"

#include <cstdio>

namespace {

double peakOf(const Sample& sample) {
    return sample.peakMegabytes;
}

} // namespace

Targets reportObjectStore(const std::filesystem::path& database, const DatabaseBench& bench) {
    const Contender& local = named(bench.storeBackups(), "saverestore backup -> .gbz");
    const Contender& object = named(bench.storeBackups(), "saverestore backup -> s3 .gbz");
    const Contender& localRestore = named(bench.storeRestores(), "saverestore restore <- .gbz");
    const Contender& objectRestore = named(bench.storeRestores(), "saverestore restore <- s3 .gbz");
    const std::vector<Contender> shown{local, object, localRestore, objectRestore};
    std::printf("\n== %s: the object store against a local file, %zu runs, seconds\n",
                database.filename().c_str(), local.samples.size());
    printContenders("Object store and local file", shown, figuresOf(shown));
    // The extra memory is the difference of two medians, not the median of the differences per
    // run: local peaks of 30, 45, 50 against 40, 50, 90 give 50 - 45 = 5 more.
    std::printf("  peak memory (MB): backup to a file %.1f, to the store %.1f (%.1f more); "
                "restore from a file %.1f, from the store %.1f\n",
                medianOf(local, peakOf), medianOf(object, peakOf),
                medianOf(object, peakOf) - medianOf(local, peakOf), medianOf(localRestore, peakOf),
                medianOf(objectRestore, peakOf));
    Targets targets{database.filename().string(), "Ratios of the object store to a local file", {}};
    targets.targets = {targetOf("backup -> s3 / -> .gbz", 1.10, object, local),
                       targetOf("restore <- s3 / <- .gbz", 1.10, objectRestore, localRestore)};
    printTargets(targets);
    return targets;
}
