// Times the program's backup and restore, clicked in its real window, against
// gbak over the service manager followed by the zstd, gzip and cp command
// lines, its verified backup against gbak's backup followed by its restore,
// its command line against its window, and its restore over an existing
// database against the same to a new path and against gbak and zstd doing
// the same protection by hand, on each database given; or, alone, its
// command line on a database of the second server against gbak streaming
// through that server's service manager or using its disk; prints
// medians, ratios, the phases of the program's operations and its peak
// memory, then the targets met or missed.
//
//   bench_e2e [--only compare,verify,cli,protect,pages,s3] <work folder> <runs> <database>
//             [<runs> <database>]...                                 (see run.sh)
//   bench_e2e --only remote <work folder> <runs> <database on the second server>
//   bench_e2e --window backup|verified-backup|restore <database> <file>
//
// The second form is one operation of the program, run by the first in a
// child process of its own, so that the peak resident size that wait4()
// reports belongs to that operation alone.

#include "BenchReport.h"
#include "CommandLineReport.h"
#include "DatabaseBench.h"
#include "ObjectStoreReport.h"
#include "PagesBench.h"
#include "PagesReport.h"
#include "ProtectionReport.h"
#include "RemoteReport.h"
#include "VerificationReport.h"
#include "WindowRun.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string environment(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// Where the program's window and its command line keep their working file
// and their settings: in the work folder, where the server account can write
// the working file. The login of gbak, fbsvcmgr and the command line is in
// the environment, out of the list of processes.
void prepareEnvironment(const fs::path& work, const Login& login) {
    ::setenv("ISC_USER", login.user.c_str(), 1);
    ::setenv("ISC_PASSWORD", login.password.c_str(), 1);
    // run.sh makes the working folders, closed to all but this user and the
    // server (scripts/server-work-folder.sh).
    const fs::path dataHome = work / "xdg-data";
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

// "verify,cli": the comparisons named, and only those.
BenchSelection selectionNamed(const std::string& names) {
    BenchSelection selection{false, false, false, false, false, false, false};
    std::istringstream list(names);
    std::string name;
    while (std::getline(list, name, ','))
        if (name == "compare")
            selection.compare = true;
        else if (name == "verify")
            selection.verify = true;
        else if (name == "cli")
            selection.commandLine = true;
        else if (name == "protect")
            selection.protect = true;
        else if (name == "remote")
            selection.remote = true;
        else if (name == "s3")
            selection.objectStore = true;
        else if (name == "pages")
            selection.pages = true;
        else
            throw std::runtime_error("unknown comparison \"" + name +
                                     "\" (compare, verify, cli, protect, pages, remote, s3)");
    if (selection.remote && (selection.anyOfDatabaseBench() || selection.pages))
        throw std::runtime_error("remote runs alone: it logs in to the second server");
    return selection;
}

// The second server of scripts/remote-server.sh, from scripts/server-env.sh.
Login remoteLogin() {
    Login login{environment("SR_REMOTE_SERVER", ""), "SYSDBA",
                environment("SR_REMOTE_PASSWORD", "")};
    if (login.server.empty() || login.password.empty())
        throw std::runtime_error("SR_REMOTE_SERVER or SR_REMOTE_PASSWORD is not set (start "
                                 "scripts/remote-server.sh, source scripts/server-env.sh)");
    return login;
}

int compareOnRemote(const fs::path& work, const std::vector<std::string>& plan) {
    const Login login = remoteLogin();
    prepareEnvironment(work, login);
    const RemoteData data{environment("SR_REMOTE_DATA", "/tmp/data"),
                          environment("SR_REMOTE_DATA_HOST", "")};
    std::vector<Targets> targets;
    for (std::size_t index = 0; index + 1 < plan.size(); index += 2) {
        const int runs = std::max(1, std::stoi(plan[index]));
        const fs::path database(plan[index + 1]);
        std::fprintf(stderr, "%s on %s: warming up\n", database.filename().c_str(),
                     login.server.c_str());
        RemoteBench bench(login, database, data, work / ("out-remote-" + database.stem().string()));
        bench.prepare();
        bench.measure(runs);
        targets.push_back(reportRemote(database, bench));
        std::fflush(stdout);
        bench.cleanUp();
    }
    std::printf("\n== Targets\n");
    summarizeTargets(targets);
    return 0;
}

// `plan` holds a number of rounds, then a database, and so on.
int compare(const fs::path& work, const BenchSelection& selection,
            const std::vector<std::string>& plan) {
    const Login login = loginFromEnvironment();
    prepareEnvironment(work, login);
    std::vector<Outcome> outcomes;
    std::vector<Targets> targets;
    for (std::size_t index = 0; index + 1 < plan.size(); index += 2) {
        const int runs = std::max(1, std::stoi(plan[index]));
        const fs::path database(plan[index + 1]);
        std::fprintf(stderr, "%s: warming up\n", database.filename().c_str());
        if (selection.anyOfDatabaseBench()) {
            DatabaseBench bench(login, database, work / ("out-" + database.stem().string()),
                                selection);
            bench.prepare();
            bench.measure(runs);
            if (selection.compare)
                outcomes.push_back(report(database, bench, runs));
            if (selection.verify)
                targets.push_back(reportVerification(database, bench));
            if (selection.commandLine)
                targets.push_back(reportCommandLine(database, bench));
            if (selection.protect)
                targets.push_back(reportProtection(database, bench));
            if (selection.objectStore)
                targets.push_back(reportObjectStore(database, bench));
            std::fflush(stdout);
            bench.cleanUp();
        }
        if (selection.pages) {
            std::fprintf(stderr, "%s: page-level backups\n", database.filename().c_str());
            PagesBench pages(login, database, work / ("pages-" + database.stem().string()));
            pages.prepare();
            pages.measure(runs);
            targets.push_back(reportPages(database, pages));
            std::fflush(stdout);
            pages.cleanUp();
        }
    }
    if (selection.compare)
        summarize(outcomes);
    else
        std::printf("\n== Targets\n");
    summarizeTargets(targets);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 4 && args[0] == "--window") {
            const Login login = loginFromEnvironment();
            return WindowRun{args[1], login.server, login.user, login.password, args[2], args[3]}
                .run(argc, argv);
        }
        BenchSelection selection;
        if (args.size() >= 2 && args[0] == "--only") {
            selection = selectionNamed(args[1]);
            args.erase(args.begin(), args.begin() + 2);
        }
        if (args.size() < 3 || args.size() % 2 == 0) {
            std::fprintf(
                stderr,
                "usage: bench_e2e [--only compare,verify,cli,protect,pages,s3] <work folder> "
                "<runs> <database> [<runs> <database>]...\n"
                "       bench_e2e --only remote <work folder> <runs> <database>\n"
                "       bench_e2e --window backup|verified-backup|restore "
                "<database> <file>\n");
            return 2;
        }
        const std::vector<std::string> plan(args.begin() + 1, args.end());
        return selection.remote ? compareOnRemote(args[0], plan)
                                : compare(args[0], selection, plan);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_e2e: %s\n", error.what());
        return 1;
    }
}
