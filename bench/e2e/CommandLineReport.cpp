/*
 * Compares the command line program with the window on the same backup and restore, then the
 * encrypted runs with the plain ones. reportCommandLine() picks the contenders by name, prints
 * their table, and has addTargets() and reportEncryption() fill one Targets, which it returns for
 * the summary. The small functions at the top choose which figure of a sample a ratio takes. The
 * bench must have run with the command line selected, since that is what creates these contenders.
 */
#include "CommandLineReport.h"

#include <cstdio>
#include <string>

namespace {

double processOf(const Sample& sample) {
    return sample.processSeconds;
}

double peakOf(const Sample& sample) {
    return sample.peakMegabytes;
}

// Only samples made by commandLineRun() have this part; on a sample of the window at() would
// throw.
double operationOf(const Sample& sample) {
    return sample.parts.at("operation");
}

// Three views of the same code: the command line's whole process against
// the window's click to end (the command line pays for its start, the
// window not), both whole processes, and the operation alone on both sides.
void addTargets(Targets& targets, const std::string& what, const Contender& commandLine,
                const Contender& window) {
    // Both sides take `seconds`, which differs in meaning: commandLineRun() stores the whole
    // process there, while ours() stores the total that the window run prints.
    targets.targets.push_back(
        targetOf(what + ", process / window's click to end", 1.0, commandLine, window));
    targets.targets.push_back(targetOf(what + ", process / window's process", 1.0, commandLine,
                                       window, processOf, processOf));
    // The function for the pair comes before the one for ours: secondsOf reads the window,
    // operationOf the command line. Swapped, the lookup of "operation" would fail on the window's
    // samples.
    targets.targets.push_back(targetOf(what + ", operation / window's click to end", 1.0,
                                       commandLine, window, secondsOf, operationOf));
}

// The age encryption's cost: the same command line with and without it, the
// whole process, and its peak memory.
void reportEncryption(Targets& targets, const DatabaseBench& bench) {
    // The store's group has a contender of the same name, so the search must stay within the
    // command line's own group.
    const Contender& backup = named(bench.commandLineBackups(), "saverestore backup -> .gbz");
    const Contender& restore = named(bench.commandLineRestores(), "saverestore restore <- .gbz");
    const Contender& encrypted =
        named(bench.commandLineBackups(), "saverestore backup -> .gbz.age");
    const Contender& decrypted =
        named(bench.commandLineRestores(), "saverestore restore <- .gbz.age");
    // A table of its own, to print under its own title before its rows join the others.
    Targets cost{targets.database, "Encryption (age) against none", {}};
    // 1.03 allows encryption 3% more time: 20.6 s against 20.0 s is just at the limit.
    cost.targets.push_back(targetOf("backup .gbz.age / .gbz", 1.03, encrypted, backup));
    cost.targets.push_back(targetOf("restore .gbz.age / .gbz", 1.03, decrypted, restore));
    printTargets(cost);
    std::printf("  peak memory (MB): backup .gbz %.1f, .gbz.age %.1f; restore .gbz %.1f, "
                ".gbz.age %.1f\n",
                medianOf(backup, peakOf), medianOf(encrypted, peakOf), medianOf(restore, peakOf),
                medianOf(decrypted, peakOf));
    // Appended so that the summary shows the encryption's targets along with those of the window.
    targets.targets.insert(targets.targets.end(), cost.targets.begin(), cost.targets.end());
}

} // namespace

Targets reportCommandLine(const std::filesystem::path& database, const DatabaseBench& bench) {
    const Contender& backup = named(bench.commandLineBackups(), "saverestore backup -> .gbz");
    const Contender& restore = named(bench.commandLineRestores(), "saverestore restore <- .gbz");
    const Contender& windowBackup = named(bench.backups(), "ours -> .gbz");
    const Contender& windowRestore = named(bench.restores(), "ours <- .gbz");
    // Holds copies, samples included, in the order of the table: each window run just before its
    // command line pair.
    const std::vector<Contender> shown{windowBackup, backup, windowRestore, restore};
    std::printf("\n== %s: the command line against the window, %zu runs, seconds\n",
                database.filename().c_str(), backup.samples.size());
    printContenders("Command line and window", shown, figuresOf(shown));
    std::printf("  whole processes (median s): window backup %.2f, command line backup %.2f, "
                "window restore %.2f, command line restore %.2f\n",
                medianOf(windowBackup, processOf), medianOf(backup, processOf),
                medianOf(windowRestore, processOf), medianOf(restore, processOf));
    Targets targets{database.filename().string(), "Ratios of the command line to the window", {}};
    addTargets(targets, "backup", backup, windowBackup);
    addTargets(targets, "restore", restore, windowRestore);
    printTargets(targets);
    // Comes after printTargets(), because it prints its own rows and then adds them to `targets`;
    // the other way round they would be printed twice.
    reportEncryption(targets, bench);
    return targets;
}
