// Times the program's backup and restore, clicked in its real window, against
// gbak over the service manager followed by the zstd, gzip and cp command
// lines, on each database given; prints medians, ratios, the phases of the
// program's operations and its peak memory, then the targets met or missed.
//
//   bench_e2e <work folder> <runs> <database> [<runs> <database>]...   (see run.sh)
//   bench_e2e --window backup|restore <database> <file>
//
// The second form is one operation of the program, run by the first in a
// child process of its own, so that the peak resident size that wait4()
// reports belongs to that operation alone. Every contender starts with its
// outputs deleted and nothing left for the disk to write; they take turns in
// a different order at every round. Before the rounds, one backup by gbak and
// one by the program's window warm the server, the caches and the program,
// and give the files that the restores read: a .gbk from gbak and the .gbz of
// the program.

#include "ChildProcess.h"
#include "CompressionLevel.h"
#include "WindowRun.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Login {
    std::string server, user, password;
};

// One measure of one contender: wall seconds, peak RSS of the program (ours
// only) and the named parts: the phases of ours, the commands of a pair.
struct Sample {
    double seconds = 0;
    double peakMegabytes = 0;
    std::map<std::string, double> parts;
};

struct Contender {
    Contender(std::string name, std::function<Sample()> run)
        : name(std::move(name)), run(std::move(run)) {}
    std::string name;
    std::function<Sample()> run;
    std::vector<Sample> samples;
};

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string environment(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

std::string selfPath() {
    return fs::read_symlink("/proc/self/exe").string();
}

double megabytes(const fs::path& file) {
    return static_cast<double>(fs::file_size(file)) / 1e6;
}

// A folder that the server account, which writes the backups, can write.
void makeOpenFolder(const fs::path& folder) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::all);
}

// Every measure as it comes, to show the spread and what the machine did.
void printSample(const std::string& name, const Sample& sample) {
    std::fprintf(stderr, "    %-32s %7.2f s ", name.c_str(), sample.seconds);
    for (const auto& [part, value] : sample.parts)
        if (part != "idle" && part != "startup_peak")
            std::fprintf(stderr, " %s %.2f", part.c_str(), value);
    std::fprintf(stderr, "\n");
}

// The "key value" lines that the window run prints.
std::map<std::string, std::string> parseLines(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto blank = line.find(' ');
        if (blank != std::string::npos)
            values[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return values;
}

// The contenders and their files for one database.
class DatabaseBench {
public:
    DatabaseBench(const Login& login, const fs::path& database, const fs::path& folder)
        : login_(login), database_(database), folder_(folder), self_(selfPath()),
          threads_(std::max(1u, std::thread::hardware_concurrency())) {}

    // The source files of the restores, made while warming up.
    void prepare() {
        makeOpenFolder(folder_);
        removeOutputs();
        withRetries("gbak -b", [this] { return gbakBackup(file("source.gbk")); });
        withRetries("ours -> .gbz",
                    [this] { return ours("backup", database_, file("source.gbz")); });
        sourceGbkMegabytes_ = megabytes(file("source.gbk"));
        sourceGbzMegabytes_ = megabytes(file("source.gbz"));
    }

    void measure(int runs) {
        for (int round = 0; round < runs; ++round) {
            std::fprintf(stderr, "  round %d/%d\n", round + 1, runs);
            for (auto* group : {&backups_, &restores_})
                for (std::size_t step = 0; step < group->size(); ++step) {
                    Contender& contender = (*group)[(step + round) % group->size()];
                    contender.samples.push_back(measureOnce(contender));
                    printSample(contender.name, contender.samples.back());
                }
        }
        removeOutputs();
    }

    void cleanUp() {
        removeOutputs();
        fs::remove(file("source.gbk"));
        fs::remove(file("source.gbz"));
    }

    const std::vector<Contender>& backups() const { return backups_; }
    const std::vector<Contender>& restores() const { return restores_; }
    double gbkMegabytes() const { return sourceGbkMegabytes_; }
    double gbzMegabytes() const { return sourceGbzMegabytes_; }
    int threads() const { return static_cast<int>(threads_); }

private:
    fs::path file(const std::string& name) const { return folder_ / name; }

    // Other programs share the server, and may restart it: a run that fails
    // is run again once the server answers, and only a third failure stops.
    template <typename Run>
    std::invoke_result_t<Run> withRetries(const std::string& name, Run run) const {
        for (int attempt = 1;; ++attempt) {
            try {
                return run();
            } catch (const std::exception& error) {
                if (attempt == 3)
                    throw;
                std::fprintf(stderr, "    %s failed, run again once the server answers: %s\n",
                             name.c_str(), error.what());
                waitForServer();
            }
        }
    }

    Sample measureOnce(const Contender& contender) const {
        return withRetries(contender.name, [&] {
            removeOutputs();
            ::sync();
            return contender.run();
        });
    }

    // Up to two minutes, asking every two seconds.
    void waitForServer() const {
        for (int second = 0; second < 120; second += 2) {
            ::sleep(2);
            try {
                runChild({"fbsvcmgr", login_.server + ":service_mgr", "-user", login_.user,
                          "-password", login_.password, "-info_server_version"});
                return;
            } catch (const std::exception&) {
                // Not back yet.
            }
        }
    }

    void removeOutputs() const {
        for (const char* name : {"ours.gbz", "ours.gbk", "cli.gbk", "cli.gbk.zst", "cli.gbk.gz",
                                 "cli-copy.gbk", "unzstd.gbk", "ours.fdb", "cli.fdb"})
            fs::remove(file(name));
    }

    std::vector<std::string> service() const {
        return {"-se",          login_.server + ":service_mgr", "-user", login_.user, "-pass",
                login_.password};
    }

    // The verbose output goes to /dev/null; gbak still fetches every line.
    double gbakBackup(const fs::path& out) const {
        std::vector<std::string> command{"gbak", "-b", "-v", "-g", "-l", "-nt"};
        for (const auto& argument : service())
            command.push_back(argument);
        command.insert(command.end(), {database_.string(), out.string()});
        return runChild(command).seconds;
    }

    double gbakRestore(const fs::path& in, const fs::path& target) const {
        std::vector<std::string> command{"gbak",       "-rep", "-v",       "-use_all_space",
                                         "-page_size", "4096", "-buffers", "3000"};
        for (const auto& argument : service())
            command.push_back(argument);
        command.insert(command.end(), {in.string(), target.string()});
        return runChild(command).seconds;
    }

    Sample ours(const std::string& operation, const fs::path& database,
                const fs::path& backupFile) const {
        const ChildRun run =
            runChild({self_, "--window", operation, database.string(), backupFile.string()},
                     ChildOutput::captured());
        const auto values = parseLines(run.output);
        Sample sample;
        sample.seconds = std::stod(values.at("total"));
        sample.peakMegabytes = run.peakMegabytes;
        for (const char* part : {"server", "work", "cleanup"})
            sample.parts[part] = std::stod(values.at(part));
        sample.parts["idle"] = std::stod(values.at("idle_kb")) / 1024.0;
        sample.parts["startup_peak"] = std::stod(values.at("startup_peak_kb")) / 1024.0;
        return sample;
    }

    // gbak, then one more command on its output.
    Sample gbakThen(const std::string& tool, const std::vector<std::string>& command,
                    const ChildOutput& output = {}) const {
        Sample sample;
        sample.parts["gbak"] = gbakBackup(file("cli.gbk"));
        if (!tool.empty())
            sample.parts[tool] = runChild(command, output).seconds;
        sample.seconds = sample.parts["gbak"] + (tool.empty() ? 0 : sample.parts[tool]);
        return sample;
    }

    std::string zstdLevel() const { return "-" + std::to_string(zipCompressionLevel); }
    std::string zstdThreads() const { return "-T" + std::to_string(threads_); }

    std::vector<Contender> makeBackups() const {
        const std::string cli = file("cli.gbk").string();
        return {
            {"ours -> .gbz", [this] { return ours("backup", database_, file("ours.gbz")); }},
            {"ours -> .gbk", [this] { return ours("backup", database_, file("ours.gbk")); }},
            {"gbak -b (server alone)", [this] { return gbakThen("", {}); }},
            {"gbak -b, zstd " + zstdLevel() + " " + zstdThreads(),
             [this, cli] {
                 return gbakThen("zstd", {"zstd", "-q", "-f", zstdLevel(), zstdThreads(), cli, "-o",
                                          cli + ".zst"});
             }},
            {"gbak -b, cp",
             [this, cli] {
                 return gbakThen("cp", {"cp", cli, file("cli-copy.gbk").string()});
             }},
            {"gbak -b, gzip -6",
             [this, cli] {
                 return gbakThen("gzip", {"gzip", "-6", "-c", cli}, ChildOutput::into(cli + ".gz"));
             }},
        };
    }

    std::vector<Contender> makeRestores() const {
        return {
            {"ours <- .gbz",
             [this] { return ours("restore", file("ours.fdb"), file("source.gbz")); }},
            {"zstd -d, gbak -rep",
             [this] {
                 Sample sample;
                 const fs::path gbk = file("unzstd.gbk");
                 sample.parts["zstd -d"] =
                     runChild({"zstd", "-q", "-f", "-d", file("source.gbz").string(), "-o",
                               gbk.string()})
                         .seconds;
                 sample.parts["gbak"] = gbakRestore(gbk, file("cli.fdb"));
                 sample.seconds = sample.parts["zstd -d"] + sample.parts["gbak"];
                 return sample;
             }},
            {"gbak -rep .gbk (server alone)",
             [this] {
                 Sample sample;
                 sample.seconds = sample.parts["gbak"] =
                     gbakRestore(file("source.gbk"), file("cli.fdb"));
                 return sample;
             }},
        };
    }

    Login login_;
    fs::path database_;
    fs::path folder_;
    std::string self_;
    unsigned threads_;
    double sourceGbkMegabytes_ = 0;
    double sourceGbzMegabytes_ = 0;
    std::vector<Contender> backups_ = makeBackups();
    std::vector<Contender> restores_ = makeRestores();
};

// Medians of one contender.
struct Figures {
    double seconds = 0, low = 0, high = 0, peak = 0;
    std::map<std::string, double> parts;
};

Figures figuresOf(const Contender& contender) {
    Figures figures;
    std::vector<double> seconds, peaks;
    std::map<std::string, std::vector<double>> parts;
    for (const Sample& sample : contender.samples) {
        seconds.push_back(sample.seconds);
        peaks.push_back(sample.peakMegabytes);
        for (const auto& [name, value] : sample.parts)
            parts[name].push_back(value);
    }
    figures.seconds = median(seconds);
    figures.low = *std::min_element(seconds.begin(), seconds.end());
    figures.high = *std::max_element(seconds.begin(), seconds.end());
    figures.peak = median(peaks);
    for (const auto& [name, values] : parts)
        figures.parts[name] = median(values);
    return figures;
}

std::map<std::string, Figures> figuresOf(const std::vector<Contender>& contenders) {
    std::map<std::string, Figures> all;
    for (const Contender& contender : contenders)
        all[contender.name] = figuresOf(contender);
    return all;
}

// One of our operations against its command line pair. Both sides do the
// same server work, whose time varies most on a shared machine, so the ratio
// is also given with gbak alone's median for that share on both sides: what
// is left is the program's own work against the command line tool.
struct Comparison {
    const char* what;
    double target;
    double ratio;      // of the medians
    double sameServer; // with gbak alone's median for the server's share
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

// The medians of every contender of one database.
struct DatabaseFigures {
    explicit DatabaseFigures(const DatabaseBench& bench)
        : backups(figuresOf(bench.backups())), restores(figuresOf(bench.restores())),
          oursGbz(backups.at("ours -> .gbz")), oursGbk(backups.at("ours -> .gbk")),
          alone(backups.at("gbak -b (server alone)")),
          withZstd(backups.at("gbak -b, zstd -" + std::to_string(zipCompressionLevel) + " -T" +
                              std::to_string(bench.threads()))),
          withCp(backups.at("gbak -b, cp")), withGzip(backups.at("gbak -b, gzip -6")),
          oursRestore(restores.at("ours <- .gbz")),
          unzstdThenGbak(restores.at("zstd -d, gbak -rep")),
          restoreAlone(restores.at("gbak -rep .gbk (server alone)")) {}

    std::map<std::string, Figures> backups, restores;
    const Figures &oursGbz, &oursGbk, &alone, &withZstd, &withCp, &withGzip;
    const Figures &oursRestore, &unzstdThenGbak, &restoreAlone;
};

double ownWork(const Figures& ours) {
    return ours.parts.at("work") + ours.parts.at("cleanup");
}

Outcome outcomeOf(const std::string& name, const DatabaseBench& bench, const DatabaseFigures& f) {
    Outcome o;
    o.name = name;
    o.gbkMegabytes = bench.gbkMegabytes();
    o.ownWorkGbz = ownWork(f.oursGbz);
    o.ownWorkGbk = ownWork(f.oursGbk);
    o.zstdSeconds = f.withZstd.parts.at("zstd");
    o.cpSeconds = f.withCp.parts.at("cp");
    o.decompressSeconds = f.oursRestore.parts.at("work");
    o.zstdDecompressSeconds = f.unzstdThenGbak.parts.at("zstd -d");
    const double restoreOwn = ownWork(f.oursRestore);
    o.comparisons = {
        {"backup .gbz / (gbak -b, zstd)", 1.0, f.oursGbz.seconds / f.withZstd.seconds,
         (f.alone.seconds + o.ownWorkGbz) / (f.alone.seconds + o.zstdSeconds)},
        {"backup .gbk / (gbak -b, cp)", 1.05, f.oursGbk.seconds / f.withCp.seconds,
         (f.alone.seconds + o.ownWorkGbk) / (f.alone.seconds + o.cpSeconds)},
        {"restore .gbz / (zstd -d, gbak -rep)", 1.0,
         f.oursRestore.seconds / f.unzstdThenGbak.seconds,
         (f.restoreAlone.seconds + restoreOwn) /
             (f.restoreAlone.seconds + o.zstdDecompressSeconds)},
    };
    o.idle = f.oursGbz.parts.at("idle");
    o.peakGbz = f.oursGbz.peak;
    o.peakGbk = f.oursGbk.peak;
    o.peakRestore = f.oursRestore.peak;
    return o;
}

void printContenders(const char* title, const std::vector<Contender>& contenders,
                     const std::map<std::string, Figures>& figures) {
    std::printf("%-36s %8s %17s %9s  %s\n", title, "median", "[min - max]", "peak RSS",
                "parts (median s)");
    for (const Contender& contender : contenders) {
        const Figures& f = figures.at(contender.name);
        std::printf("  %-34s %8.2f  [%6.2f - %6.2f] ", contender.name.c_str(), f.seconds, f.low,
                    f.high);
        if (f.peak > 0)
            std::printf("%6.1f MB  ", f.peak);
        else
            std::printf("%9s  ", "");
        for (const auto& [name, value] : f.parts)
            if (name != "idle" && name != "startup_peak")
                std::printf("%s %.2f  ", name.c_str(), value);
        std::printf("\n");
    }
}

const char* verdict(double ratio, double target) {
    return ratio <= target ? "met" : "MISSED";
}

void printRatio(const char* what, double ratio) {
    std::printf("  %-46s %6.3f\n", what, ratio);
}

void printComparisons(const Outcome& o) {
    std::printf("%-38s %10s %8s %6s %19s\n", "Ratios of ours to its pair", "medians", "target", "",
                "same server share");
    for (const Comparison& c : o.comparisons)
        std::printf("  %-36s %10.3f %8.2f %6s %12.3f %6s\n", c.what, c.ratio, c.target,
                    verdict(c.ratio, c.target), c.sameServer, verdict(c.sameServer, c.target));
}

void printPhases(const DatabaseFigures& f) {
    struct Row {
        const char* name;
        const Figures& figures;
        const char* ownWork;
    };
    const Row rows[] = {{"backup -> .gbz", f.oursGbz, "compression"},
                        {"backup -> .gbk", f.oursGbk, "copy"},
                        {"restore <- .gbz", f.oursRestore, "decompression, first"}};
    std::printf("Phases of ours (median s)    server+lines  own work  clean-up    total\n");
    for (const Row& row : rows)
        std::printf("  %-26s %12.2f  %8.2f  %8.2f  %7.2f   (own work: %s)\n", row.name,
                    row.figures.parts.at("server"), row.figures.parts.at("work"),
                    row.figures.parts.at("cleanup"), row.figures.seconds, row.ownWork);
}

Outcome report(const fs::path& database, const DatabaseBench& bench, int runs) {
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
    std::printf("Memory of the program: idle %.1f MB (start-up peak %.1f MB); peak %.1f MB in "
                "backup .gbz (+%.1f), %.1f MB in backup .gbk (+%.1f), %.1f MB in restore (+%.1f)\n",
                o.idle, f.oursGbz.parts.at("startup_peak"), o.peakGbz, o.peakGbz - o.idle,
                o.peakGbk, o.peakGbk - o.idle, o.peakRestore, o.peakRestore - o.idle);
    return o;
}

void printSpeed(const char* what, double megabytes, double ours, double theirs, const char* tool) {
    const double share = theirs / ours;
    std::printf("    %-30s %6.2f s = %6.0f MB/s; %-7s %6.2f s = %6.0f MB/s: %4.0f%% of its "
                "speed%s\n",
                what, ours, megabytes / ours, tool, theirs, megabytes / theirs, share * 100,
                share >= 0.8 ? "" : "  (under 80%)");
}

void summarizeOne(const Outcome& o) {
    std::printf("  %s (.gbk %.0f MB)\n", o.name.c_str(), o.gbkMegabytes);
    for (const Comparison& c : o.comparisons)
        std::printf("    %-36s %.3f x (<= %.2f %s); with the same server share %.3f x (%s)\n",
                    c.what, c.ratio, c.target, verdict(c.ratio, c.target), c.sameServer,
                    verdict(c.sameServer, c.target));
    printSpeed("after the last line, .gbz:", o.gbkMegabytes, o.ownWorkGbz, o.zstdSeconds, "zstd");
    printSpeed("after the last line, .gbk:", o.gbkMegabytes, o.ownWorkGbk, o.cpSeconds, "cp");
    printSpeed("decompression before restore:", o.gbkMegabytes, o.decompressSeconds,
               o.zstdDecompressSeconds, "zstd -d");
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
    for (const Outcome& o : outcomes)
        std::printf("    %-12s .gbz %.3f   .gbk %.3f   (zstd %.3f, cp %.3f)\n", o.name.c_str(),
                    o.ownWorkGbz * 100 / o.gbkMegabytes, o.ownWorkGbk * 100 / o.gbkMegabytes,
                    o.zstdSeconds * 100 / o.gbkMegabytes, o.cpSeconds * 100 / o.gbkMegabytes);
}

void summarize(const std::vector<Outcome>& outcomes) {
    std::printf("\n== Targets\n");
    for (const Outcome& o : outcomes)
        summarizeOne(o);
    summarizeGrowth(outcomes);
}

// Where the program's window keeps its working file and its settings: in
// the work folder, where the server account can write the working file.
void prepareEnvironment(const fs::path& work) {
    const fs::path dataHome = work / "xdg-data";
    makeOpenFolder(dataHome);
    makeOpenFolder(dataHome / fs::path(selfPath()).filename());
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    fs::create_directories(work / "xdg-config");
    ::setenv("XDG_CONFIG_HOME", (work / "xdg-config").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt wants a private runtime folder, and says so on every start otherwise.
    const fs::path runtime = work / "xdg-runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

Login loginFromEnvironment() {
    Login login{environment("SR_TEST_SERVER", "localhost"), environment("SR_TEST_USER", "SYSDBA"),
                environment("SR_TEST_PASSWORD", "")};
    if (login.password.empty())
        throw std::runtime_error("SR_TEST_PASSWORD is not set (source scripts/server-env.sh)");
    return login;
}

// `plan` holds a number of rounds, then a database, and so on.
int compare(const fs::path& work, const std::vector<std::string>& plan) {
    prepareEnvironment(work);
    const Login login = loginFromEnvironment();
    std::vector<Outcome> outcomes;
    for (std::size_t index = 0; index + 1 < plan.size(); index += 2) {
        const int runs = std::max(1, std::stoi(plan[index]));
        const fs::path database(plan[index + 1]);
        std::fprintf(stderr, "%s: warming up\n", database.filename().c_str());
        DatabaseBench bench(login, database, work / ("out-" + database.stem().string()));
        bench.prepare();
        bench.measure(runs);
        outcomes.push_back(report(database, bench, runs));
        std::fflush(stdout);
        bench.cleanUp();
    }
    summarize(outcomes);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 4 && args[0] == "--window") {
            const Login login = loginFromEnvironment();
            return WindowRun{args[1], login.server, login.user, login.password, args[2], args[3]}
                .run(argc, argv);
        }
        if (args.size() < 3 || args.size() % 2 == 0) {
            std::fprintf(stderr,
                         "usage: bench_e2e <work folder> <runs> <database> [<runs> <database>]...\n"
                         "       bench_e2e --window backup|restore <database> <file>\n");
            return 2;
        }
        return compare(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_e2e: %s\n", error.what());
        return 1;
    }
}
