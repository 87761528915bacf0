#include "CommandLineReport.h"

#include <cstdio>
#include <string>

namespace {

double processOf(const Sample& sample) {
    return sample.processSeconds;
}

double operationOf(const Sample& sample) {
    return sample.parts.at("operation");
}

// Three views of the same code: the command line's whole process against
// the window's click to end (the command line pays for its start, the
// window not), both whole processes, and the operation alone on both sides.
void addTargets(Targets& targets, const std::string& what, const Contender& commandLine,
                const Contender& window) {
    targets.targets.push_back(
        targetOf(what + ", process / window's click to end", 1.0, commandLine, window));
    targets.targets.push_back(targetOf(what + ", process / window's process", 1.0, commandLine,
                                       window, processOf, processOf));
    targets.targets.push_back(targetOf(what + ", operation / window's click to end", 1.0,
                                       commandLine, window, secondsOf, operationOf));
}

} // namespace

Targets reportCommandLine(const std::filesystem::path& database, const DatabaseBench& bench) {
    const Contender& backup = named(bench.commandLineBackups(), "saverestore backup -> .gbz");
    const Contender& restore = named(bench.commandLineRestores(), "saverestore restore <- .gbz");
    const Contender& windowBackup = named(bench.backups(), "ours -> .gbz");
    const Contender& windowRestore = named(bench.restores(), "ours <- .gbz");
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
    return targets;
}
