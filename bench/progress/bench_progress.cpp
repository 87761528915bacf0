// How true the progress of the program's backup and restore is: each
// operation runs through the workflow, as the window and the command line run
// it, and the percentage it had shown when half of its time had passed is
// printed for each database given (target: within 15 points of 50), with the
// time left it announced then against the time it really took.
//
//   bench_progress <work folder> <database>...                  (see run.sh)
//
// Per database: a backup with nothing remembered (the size is estimated from
// the database's pages), a backup with the first one's size remembered, the
// same verified, a restore of the .gbz to a new path, then over that
// database (a safety copy first).

#include "firebird/ServiceLogin.h"
#include "workflow/BackupOperation.h"
#include "workflow/OperationObserver.h"
#include "workflow/RestoreOperation.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

struct Told {
    double at;
    OperationProgress progress;
};

// Notes when each progress was told.
class TimelineObserver : public OperationObserver {
public:
    void logLine(const std::string&) override {}
    void fetched(int) override {}
    void progressed(const OperationProgress& progress) override {
        timeline.push_back({seconds(), progress});
    }
    double seconds() const { return std::chrono::duration<double>(Clock::now() - start).count(); }

    Clock::time_point start = Clock::now();
    std::vector<Told> timeline;
};

std::string environment(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// What had been told at `at` seconds.
OperationProgress shownAt(const std::vector<Told>& timeline, double at) {
    OperationProgress shown;
    for (const Told& told : timeline)
        if (told.at <= at)
            shown = told.progress;
    return shown;
}

void report(const std::string& what, const TimelineObserver& observer) {
    const double total = observer.seconds();
    const OperationProgress half = shownAt(observer.timeline, total / 2);
    const int offBy = std::abs(half.percent - 50);
    const char* verdict = half.percent < 0 ? "none" : offBy <= 15 ? "met" : "MISSED";
    std::printf("  %-38s %7.2f s   %4d %%   %3d  %-6s   %4d s   %6.1f s\n", what.c_str(), total,
                half.percent, half.percent < 0 ? -1 : offBy, verdict, half.secondsLeft, total / 2);
}

template <typename Operation> void timed(const std::string& what, Operation operation) {
    TimelineObserver observer;
    operation(observer);
    report(what, observer);
}

void benchDatabase(const ServiceLogin& login, const fs::path& work, const fs::path& database) {
    const std::string name = database.stem().string();
    const std::string gbz = (work / (name + ".progress.gbz")).string();
    const std::string restored = (work / (name + ".progress-restored.fdb")).string();
    std::printf("== %s (%.0f MB)\n", name.c_str(),
                static_cast<double>(fs::file_size(database)) / 1e6);
    std::printf("  %-38s %9s   %6s   %-11s   %-17s\n", "operation", "time", "at 1/2", "off (<= 15)",
                "time left: told, true");
    fs::remove(work / "xdg-data" / "bench_progress" / "backup-sizes.txt");
    fs::remove(restored);
    const BackupRequest backup{login, database.string(), gbz, false, {}};
    timed("backup, size from the database's pages",
          [&](OperationObserver& o) { BackupOperation::run(backup, o); });
    timed("backup, size of the last backup",
          [&](OperationObserver& o) { BackupOperation::run(backup, o); });
    BackupRequest verified = backup;
    verified.verify = true;
    timed("verified backup", [&](OperationObserver& o) { BackupOperation::run(verified, o); });
    const RestoreRequest restore{login, gbz, restored, false};
    timed("restore to a new path",
          [&](OperationObserver& o) { RestoreOperation::run(restore, o); });
    timed("restore over it (safety copy first)",
          [&](OperationObserver& o) { RestoreOperation::run(restore, o); });
    fs::remove(restored);
    fs::remove(gbz);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_progress <work folder> <database>...\n");
        return 2;
    }
    try {
        const fs::path work = argv[1];
        const ServiceLogin login{environment("SR_TEST_SERVER", "localhost"),
                                 environment("SR_TEST_USER", "SYSDBA"),
                                 environment("SR_TEST_PASSWORD", "")};
        // The working file and the safety copies go where the server can
        // write, which run.sh makes (scripts/server-work-folder.sh).
        const fs::path dataHome = work / "xdg-data";
        ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        for (int i = 2; i < argc; ++i)
            benchDatabase(login, work, argv[i]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_progress: %s\n", e.what());
        return 1;
    }
    return 0;
}
