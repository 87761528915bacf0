/*
 * Compares a backup that is verified as it is made with gbak's backup and restore run by hand, and
 * with our unverified backup. It takes samples the bench has already measured, prints them as one
 * table, then builds ratios over whole runs and over single phases. Those ratios are printed and
 * handed back to the caller.
 */
#include "VerificationReport.h"

#include <algorithm>
#include <cstdio>

namespace {

double part(const Sample& sample, const char* name) {
    return sample.parts.at(name);
}

// The least a verification restoring while the server backs up could take.
double longerOfBoth(const Sample& byHand) {
    // With a backup of 30 s and a restore of 50 s this gives 50, where the two in sequence take
    // 80.
    return std::max(part(byHand, "gbak -b"), part(byHand, "gbak -rep"));
}

} // namespace

Targets reportVerification(const std::filesystem::path& database, const DatabaseBench& bench) {
    const Contender& verified = named(bench.verified(), "ours -> .gbz verified");
    const Contender& byHand = named(bench.verified(), "gbak -b, gbak -rep (by hand)");
    const Contender& plain = named(bench.backups(), "ours -> .gbz");
    // A copy, so that the plain backup, which belongs to another group of the bench, can join the
    // table as a last row.
    std::vector<Contender> shown = bench.verified();
    shown.push_back(plain);
    std::printf("\n== %s: verified backup, %zu runs, seconds\n", database.filename().c_str(),
                verified.samples.size());
    printContenders("Verified backup", shown, figuresOf(shown));
    // These names must match the parts stored in the samples, as at() throws on an unknown one.
    const auto gbakBackup = [](const Sample& s) { return part(s, "gbak -b"); };
    const auto gbakRestore = [](const Sample& s) { return part(s, "gbak -rep"); };
    const auto serverPhase = [](const Sample& s) { return part(s, "server"); };
    const auto verifyPhase = [](const Sample& s) { return part(s, "verify"); };
    Targets targets{database.filename().string(), "Ratios of the verified backup", {}};
    // Where two selectors are given, the first reads the by-hand sample and the second ours:
    // gbakBackup, serverPhase divides our server phase by gbak's backup.
    targets.targets = {
        targetOf("verified .gbz / (gbak -b + gbak -rep)", 1.0, verified, byHand),
        targetOf("verified .gbz / longer of gbak -b, gbak -rep", 0, verified, byHand, longerOfBoth),
        targetOf("verified .gbz / gbak -b", 0, verified, byHand, gbakBackup),
        targetOf("verified .gbz / gbak -rep", 0, verified, byHand, gbakRestore),
        targetOf("verified .gbz / ours -> .gbz (not verified)", 0, verified, plain),
        targetOf("  its server phase / gbak -b", 0, verified, byHand, gbakBackup, serverPhase),
        targetOf("  its verification phase / gbak -rep", 0, verified, byHand, gbakRestore,
                 verifyPhase),
    };
    printTargets(targets);
    return targets;
}
