#include "RemoteReport.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The contenders that ran to their end in every round, then a line for each
// of the others with the program's text.
void printGroup(const char* title, const std::vector<Contender>& group, const RemoteBench& bench) {
    std::vector<Contender> ran;
    for (const Contender& contender : group)
        if (!bench.failures().count(contender.name))
            ran.push_back(contender);
    printContenders(title, ran, figuresOf(ran));
    for (const auto& [name, message] : bench.failures())
        for (const Contender& contender : group)
            if (contender.name == name)
                std::printf("  %-34s FAILED: %s\n", name.c_str(), message.c_str());
}

// Ours against a pair with `target` (0: shown only), or a line saying why
// there is no figure yet.
void addTarget(Targets& targets, const RemoteBench& bench, const std::string& what, double target,
               const Contender& ours, const Contender& pair) {
    if (bench.failures().count(ours.name))
        std::printf("  %-48s to be filled: %s failed\n", what.c_str(), ours.name.c_str());
    else
        targets.targets.push_back(targetOf(what, target, ours, pair));
}

} // namespace

Targets reportRemote(const std::filesystem::path& database, const RemoteBench& bench) {
    const std::vector<Contender>& backups = bench.backups();
    const std::vector<Contender>& restores = bench.restores();
    std::printf("\n== %s on the second server (%s): backup %.0f MB (.gbk), %.0f MB (.gbz); "
                "restores at %u-byte pages; %zu runs, seconds\n",
                database.filename().c_str(), bench.server().c_str(), bench.gbkMegabytes(),
                bench.gbzMegabytes(), bench.pageSize(), backups[1].samples.size());
    printGroup("Backups", backups, bench);
    printGroup("Restores", restores, bench);
    Targets targets{database.filename().string() + " remote", "Ratios on the second server", {}};
    addTarget(targets, bench, "backup / " + backups[1].name, 0.7, backups[0], backups[1]);
    addTarget(targets, bench, "backup / " + backups[2].name, 0, backups[0], backups[2]);
    addTarget(targets, bench, "restore / " + restores[1].name, 0.8, restores[0], restores[1]);
    addTarget(targets, bench, "restore / " + restores[2].name, 1.5, restores[0], restores[2]);
    // What streaming costs gbak itself, against the server's own disk.
    targets.targets.push_back(
        targetOf(backups[1].name + " / " + backups[2].name, 0, backups[1], backups[2]));
    targets.targets.push_back(
        targetOf(restores[1].name + " / " + restores[2].name, 0, restores[1], restores[2]));
    printTargets(targets);
    return targets;
}
