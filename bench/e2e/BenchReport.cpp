/*
 * Turns the samples of one database into medians, sets ours against the command line pairs, and
 * prints the tables and the closing summary. report() builds a DatabaseFigures, derives an Outcome
 * from it and prints from both. summarize() then works from the outcomes alone, so it needs
 * neither the bench nor its samples. Contenders and their parts are looked up by exact text, so
 * the strings here must stay equal to those in DatabaseBench.cpp.
 */
#include "BenchReport.h"

#include "BenchFigures.h"
#include "backupzip/codec/CompressionLevel.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Must spell the name exactly as DatabaseBench::makeBackups() does, since it serves as a lookup
// key. With a level of 3 and 8 threads it is "gbak -b, zstd -3 -T8".
std::string zstdPairName(const DatabaseBench& bench) {
    return "gbak -b, zstd -" + std::to_string(zipCompressionLevel) + " -T" +
           std::to_string(bench.threads());
}

// The medians of every contender of one database.
struct DatabaseFigures {
    // Each at() throws std::out_of_range when its contender is absent. The bench must therefore
    // have run with its comparisons selected: without them makeBackups() gives at most "ours ->
    // .gbz".
    explicit DatabaseFigures(const DatabaseBench& bench)
        : backups(figuresOf(bench.backups())), restores(figuresOf(bench.restores())),
          oursGbz(backups.at("ours -> .gbz")), oursGbk(backups.at("ours -> .gbk")),
          alone(backups.at("gbak -b (server alone)")), withZstd(backups.at(zstdPairName(bench))),
          withCp(backups.at("gbak -b, cp")), withGzip(backups.at("gbak -b, gzip -6")),
          oursRestore(restores.at("ours <- .gbz")),
          unzstdThenGbak(restores.at("zstd -d, gbak -rep")),
          restoreAlone(restores.at("gbak -rep .gbk (server alone)")) {}

    // Declared before the references below: members are initialized in the order of their
    // declaration, and the references are bound to entries of these maps.
    std::map<std::string, Figures> backups, restores;
    // These point into the maps of this same object. A copy would still refer to the maps of the
    // original, so pass it by reference and keep it alive while they are used.
    const Figures &oursGbz, &oursGbk, &alone, &withZstd, &withCp, &withGzip;
    const Figures &oursRestore, &unzstdThenGbak, &restoreAlone;
};

// Adds the two phases that are not the server's, to be set against the time of a command line
// tool. Throws when either part was not recorded.
double ownWork(const Figures& ours) {
    return ours.parts.at("work") + ours.parts.at("cleanup");
}

// Gathers the figures that outlive DatabaseFigures. They are copied as plain numbers, so the
// Outcome holds no reference into `f`.
Outcome outcomeOf(const std::string& name, const DatabaseBench& bench, const DatabaseFigures& f) {
    Outcome o;
    o.name = name;
    o.gbkMegabytes = bench.gbkMegabytes();
    o.ownWorkGbz = ownWork(f.oursGbz);
    o.ownWorkGbk = ownWork(f.oursGbk);
    // The tool's time alone: gbakThen() records gbak's own time under another part, which makes
    // this comparable with ownWorkGbz.
    o.zstdSeconds = f.withZstd.parts.at("zstd");
    o.cpSeconds = f.withCp.parts.at("cp");
    // Decompression alone, for the speed line of the summary. The ratio of the restore below uses
    // restoreOwn, which counts the clean-up too.
    o.decompressSeconds = f.oursRestore.parts.at("work");
    o.zstdDecompressSeconds = f.unzstdThenGbak.parts.at("zstd -d");
    const double restoreOwn = ownWork(f.oursRestore);
    // Goes back to the samples, because a median no longer tells which round a time came from.
    const auto byRound = [&](const std::vector<Contender>& all, const char* ours,
                             const std::string& pair) {
        return medianOfRoundRatios(named(all, ours), named(all, pair));
    };
    // Each row holds its name, target, ratio of medians, ratio with the same server share, and
    // ratio by round. With gbak alone at 100 s, own work of 6 s and zstd at 8 s, the fourth is 106
    // / 108 = 0.981, within a target of 1.0.
    o.comparisons = {
        {"backup .gbz / (gbak -b, zstd)", 1.0, f.oursGbz.seconds / f.withZstd.seconds,
         (f.alone.seconds + o.ownWorkGbz) / (f.alone.seconds + o.zstdSeconds),
         byRound(bench.backups(), "ours -> .gbz", zstdPairName(bench))},
        {"backup .gbk / (gbak -b, cp)", 1.05, f.oursGbk.seconds / f.withCp.seconds,
         (f.alone.seconds + o.ownWorkGbk) / (f.alone.seconds + o.cpSeconds),
         byRound(bench.backups(), "ours -> .gbk", "gbak -b, cp")},
        {"restore .gbz / (zstd -d, gbak -rep)", 1.0,
         f.oursRestore.seconds / f.unzstdThenGbak.seconds,
         (f.restoreAlone.seconds + restoreOwn) / (f.restoreAlone.seconds + o.zstdDecompressSeconds),
         byRound(bench.restores(), "ours <- .gbz", "zstd -d, gbak -rep")},
    };
    // The idle memory of the .gbz backup runs is the base for all three peaks, those of the .gbk
    // backup and of the restore included.
    o.idle = f.oursGbz.parts.at("idle");
    o.peakGbz = f.oursGbz.peak;
    o.peakGbk = f.oursGbk.peak;
    o.peakRestore = f.oursRestore.peak;
    return o;
}

void printRatio(const char* what, double ratio) {
    std::printf("  %-46s %6.3f\n", what, ratio);
}

void printComparisons(const Outcome& o) {
    std::printf("%-38s %10s %8s %6s %19s %16s\n", "Ratios of ours to its pair", "medians", "target",
                "", "same server share", "round by round");
    // The three ratios are judged one by one against the same target, so a row can meet it in one
    // column and miss it in another.
    for (const Comparison& c : o.comparisons)
        std::printf("  %-36s %10.3f %8.2f %6s %12.3f %6s %9.3f %6s\n", c.what, c.ratio, c.target,
                    verdict(c.ratio, c.target), c.sameServer, verdict(c.sameServer, c.target),
                    c.byRound, verdict(c.byRound, c.target));
}

void printPhases(const DatabaseFigures& f) {
    struct Row {
        const char* name;
        const Figures& figures;
        const char* ownWork;
    };
    // The "work" part means something else in each operation, hence the last field. In the restore
    // it comes before the server's phase, although the columns show the server first.
    const Row rows[] = {{"backup -> .gbz", f.oursGbz, "compression"},
                        {"backup -> .gbk", f.oursGbk, "copy"},
                        {"restore <- .gbz", f.oursRestore, "decompression, first"}};
    std::printf("Phases of ours (median s)    server+lines  own work  clean-up    total\n");
    for (const Row& row : rows)
        std::printf("  %-26s %12.2f  %8.2f  %8.2f  %7.2f   (own work: %s)\n", row.name,
                    row.figures.parts.at("server"), row.figures.parts.at("work"),
                    row.figures.parts.at("cleanup"), row.figures.seconds, row.ownWork);
}

void printSpeed(const char* what, double megabytes, double ours, double theirs, const char* tool) {
    // The inverse of the times is the ratio of the speeds. For 500 MB, ours in 5 s and the tool in
    // 4 s make 100 against 125 MB/s, or 80%, which still passes without the remark.
    const double share = theirs / ours;
    std::printf("    %-30s %6.2f s = %6.0f MB/s; %-7s %6.2f s = %6.0f MB/s: %4.0f%% of its "
                "speed%s\n",
                what, ours, megabytes / ours, tool, theirs, megabytes / theirs, share * 100,
                share >= 0.8 ? "" : "  (under 80%)");
}

void summarizeOne(const Outcome& o) {
    std::printf("  %s (.gbk %.0f MB)\n", o.name.c_str(), o.gbkMegabytes);
    for (const Comparison& c : o.comparisons)
        std::printf("    %-36s %.3f x (<= %.2f %s); with the same server share %.3f x (%s); "
                    "round by round %.3f x (%s)\n",
                    c.what, c.ratio, c.target, verdict(c.ratio, c.target), c.sameServer,
                    verdict(c.sameServer, c.target), c.byRound, verdict(c.byRound, c.target));
    // The .gbk size is used on all three lines, so the speeds count uncompressed data, also when a
    // .gbz is written or read.
    printSpeed("after the last line, .gbz:", o.gbkMegabytes, o.ownWorkGbz, o.zstdSeconds, "zstd");
    printSpeed("after the last line, .gbk:", o.gbkMegabytes, o.ownWorkGbk, o.cpSeconds, "cp");
    printSpeed("decompression before restore:", o.gbkMegabytes, o.decompressSeconds,
               o.zstdDecompressSeconds, "zstd -d");
    // Only the .gbz backup has a limit: a peak of 70 MB over an idle 30 MB is a growth of 40 and
    // meets it. The other two are shown without a verdict.
    const double growth = o.peakGbz - o.idle;
    std::printf("    peak memory over idle: %.1f MB in backup .gbz (<= 50 %s), %.1f MB "
                "(.gbk), %.1f MB (restore)\n",
                growth, growth <= 50 ? "met" : "MISSED", o.peakGbk - o.idle,
                o.peakRestore - o.idle);
}

// The program's own work after the server's last line, per 100 MB of .gbk:
// the same figure for every size when it grows linearly with the file.
void summarizeGrowth(const std::vector<Outcome>& outcomes) {
    std::printf("  own work after the last line, s per 100 MB of .gbk:\n");
    // For example, 3 s for 600 MB and 1.5 s for 300 MB both give 0.500. A figure that rises with
    // the size points to work growing faster than the file.
    for (const Outcome& o : outcomes)
        std::printf("    %-12s .gbz %.3f   .gbk %.3f   (zstd %.3f, cp %.3f)\n", o.name.c_str(),
                    o.ownWorkGbz * 100 / o.gbkMegabytes, o.ownWorkGbk * 100 / o.gbkMegabytes,
                    o.zstdSeconds * 100 / o.gbkMegabytes, o.cpSeconds * 100 / o.gbkMegabytes);
}

} // namespace

Outcome report(const fs::path& database, const DatabaseBench& bench, int runs) {
    // Built first and kept to the end of the function, as the Outcome, the tables and the ratios
    // all read from it.
    const DatabaseFigures f(bench);
    const Outcome o = outcomeOf(database.filename().string(), bench, f);
    std::printf("\n== %s: database %.0f MB, backup %.0f MB (.gbk), %.0f MB (.gbz); %d runs, "
                "seconds\n",
                database.filename().c_str(), megabytes(database), bench.gbkMegabytes(),
                bench.gbzMegabytes(), runs);
    printContenders("Backup", bench.backups(), f.backups);
    printContenders("Restore", bench.restores(), f.restores);
    printComparisons(o);
    std::printf("Other ratios of the medians\n");
    // These ratios have no target. They show what ours costs over the server's bare work, and how
    // it stands against gzip.
    printRatio("backup .gbz / gbak -b alone", f.oursGbz.seconds / f.alone.seconds);
    printRatio("backup .gbk / gbak -b alone", f.oursGbk.seconds / f.alone.seconds);
    printRatio("backup .gbz / (gbak -b, gzip -6)", f.oursGbz.seconds / f.withGzip.seconds);
    printRatio("restore .gbz / gbak -rep alone", f.oursRestore.seconds / f.restoreAlone.seconds);
    // The same server work on both sides: these stay near 1 but for the noise.
    printRatio("backup .gbz, server phase / gbak -b alone",
               f.oursGbz.parts.at("server") / f.alone.seconds);
    printRatio("backup .gbk, server phase / gbak -b alone",
               f.oursGbk.parts.at("server") / f.alone.seconds);
    printRatio("restore, server phase / gbak -rep alone",
               f.oursRestore.parts.at("server") / f.restoreAlone.seconds);
    printPhases(f);
    // The start-up peak and the idle figure both come from the .gbz backup; the number after each
    // plus sign is that operation's peak less the idle figure.
    std::printf("Memory of the program: idle %.1f MB (start-up peak %.1f MB); peak %.1f MB in "
                "backup .gbz (+%.1f), %.1f MB in backup .gbk (+%.1f), %.1f MB in restore (+%.1f)\n",
                o.idle, f.oursGbz.parts.at("startup_peak"), o.peakGbz, o.peakGbz - o.idle,
                o.peakGbk, o.peakGbk - o.idle, o.peakRestore, o.peakRestore - o.idle);
    return o;
}

// Prints the targets of each database first, then the growth table over all of them, where the
// sizes can be compared line by line.
void summarize(const std::vector<Outcome>& outcomes) {
    std::printf("\n== Targets\n");
    for (const Outcome& o : outcomes)
        summarizeOne(o);
    summarizeGrowth(outcomes);
}
