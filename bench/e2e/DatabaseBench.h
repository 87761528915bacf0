#pragma once

#include "ChildProcess.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

struct Login {
    std::string server, user, password;
};

// One measure of one contender: wall seconds, peak RSS of the program (ours
// only) and the named parts: the phases of ours, the commands of a pair.
// `processSeconds` is the whole run of our program's process, its start and
// its end included (ours only).
struct Sample {
    double seconds = 0;
    double peakMegabytes = 0;
    double processSeconds = 0;
    std::map<std::string, double> parts;
};

// The comparisons that run: the backups and restores against the
// command line tools, the verified backup against a backup and a restore by
// gbak, the command line against the window, and the restore over an
// existing database (which takes a safety copy first) against the same
// restore to a new path and against the same protection by hand. The
// command line on the second server (RemoteBench) runs only when named, and
// alone: it logs in to that server. The command line with an object store
// (the store of scripts/object-store.sh, keys from AWS's variables) against
// the same with a local file runs only when named.
struct BenchSelection {
    bool compare = true;
    bool verify = true;
    bool commandLine = true;
    bool protect = true;
    bool remote = false;
    bool objectStore = false;
    // The page-level backups and restores (PagesBench).
    bool pages = true;

    // Whether DatabaseBench has anything to run.
    bool anyOfDatabaseBench() const {
        return compare || verify || commandLine || protect || objectStore;
    }
};

struct Contender {
    Contender(std::string name, std::function<Sample()> run)
        : name(std::move(name)), run(std::move(run)) {}
    std::string name;
    std::function<Sample()> run;
    std::vector<Sample> samples;
};

// The contenders for one database, and their files in a folder of their own:
// the program's backup to .gbz and to .gbk, its verified backup and its
// restore from .gbz, each clicked in its window in a child process (`self
// --window ...`), the same run by its command line (`saverestore backup`,
// `saverestore restore`), its restore over an existing database, and the
// command lines of the server's tools they are compared with. Without
// `compare`, the window's backups and restores are only those the others
// compare with.
class DatabaseBench {
public:
    DatabaseBench(const Login& login, const std::filesystem::path& database,
                  const std::filesystem::path& folder, const BenchSelection& selection);
    DatabaseBench(const DatabaseBench&) = delete;
    DatabaseBench& operator=(const DatabaseBench&) = delete;

    // One backup by gbak and one by the program's window warm the server,
    // the caches and the program, and give the files the restores read.
    void prepare();
    // `runs` rounds; every contender runs once per round, starting with its
    // outputs deleted and nothing left for the disk to write, in an order
    // that changes at every round.
    void measure(int runs);
    void cleanUp();

    const std::vector<Contender>& backups() const { return backups_; }
    const std::vector<Contender>& restores() const { return restores_; }
    const std::vector<Contender>& verified() const { return verified_; }
    const std::vector<Contender>& commandLineBackups() const { return commandLineBackups_; }
    const std::vector<Contender>& commandLineRestores() const { return commandLineRestores_; }
    const std::vector<Contender>& protectedRestores() const { return protectedRestores_; }
    const std::vector<Contender>& storeBackups() const { return storeBackups_; }
    const std::vector<Contender>& storeRestores() const { return storeRestores_; }
    double gbkMegabytes() const { return sourceGbkMegabytes_; }
    double gbzMegabytes() const { return sourceGbzMegabytes_; }
    int threads() const { return static_cast<int>(threads_); }

private:
    std::filesystem::path file(const std::string& name) const { return folder_ / name; }

    template <typename Run>
    std::invoke_result_t<Run> withRetries(const std::string& name, Run run) const;
    Sample measureOnce(const Contender& contender) const;
    void waitForServer() const;
    void removeOutputs() const;
    void removeSafetyCopies() const;

    std::vector<std::string> service() const;
    double gbakBackup(const std::filesystem::path& out) const;
    double gbakBackupOf(const std::filesystem::path& database,
                        const std::filesystem::path& out) const;
    double gbakRestore(const std::filesystem::path& in, const std::filesystem::path& target) const;
    Sample ours(const std::string& operation, const std::filesystem::path& database,
                const std::filesystem::path& backupFile) const;
    Sample commandLineRun(const std::string& operation, const std::string& fileOption,
                          const std::filesystem::path& database,
                          const std::filesystem::path& backupFile,
                          const std::vector<std::string>& more = {}) const;
    // An age identity for the encrypted runs, and source.gbz encrypted to it.
    void prepareEncryption();
    Sample gbakBackupThenRestore() const;
    Sample gbakThen(const std::string& tool, const std::vector<std::string>& command,
                    const ChildOutput& output = {}) const;
    Sample unzstdThenGbak() const;
    void replaceable(const std::filesystem::path& target) const;
    Sample protectedByHand() const;
    double unpackForServer(const std::filesystem::path& gbk) const;
    std::string zstdLevel() const;
    std::string publicKey_;
    std::string zstdThreads() const;
    std::vector<Contender> makeBackups() const;
    std::vector<Contender> makeRestores() const;
    std::vector<Contender> makeVerified() const;
    std::vector<Contender> makeCommandLineBackups() const;
    std::vector<Contender> makeCommandLineRestores() const;
    std::vector<Contender> makeProtectedRestores() const;
    std::vector<Contender> makeStoreBackups() const;
    std::vector<Contender> makeStoreRestores() const;
    // The bucket of the object store's runs, and source.gbz in it.
    void prepareStore() const;
    std::string storeObject(const std::string& name) const;

    Login login_;
    std::filesystem::path database_;
    std::filesystem::path folder_;
    BenchSelection selection_;
    std::string self_;
    unsigned threads_;
    double sourceGbkMegabytes_ = 0;
    double sourceGbzMegabytes_ = 0;
    std::vector<Contender> backups_ = makeBackups();
    std::vector<Contender> restores_ = makeRestores();
    std::vector<Contender> verified_ = makeVerified();
    std::vector<Contender> commandLineBackups_ = makeCommandLineBackups();
    std::vector<Contender> commandLineRestores_ = makeCommandLineRestores();
    std::vector<Contender> protectedRestores_ = makeProtectedRestores();
    std::vector<Contender> storeBackups_ = makeStoreBackups();
    std::vector<Contender> storeRestores_ = makeStoreRestores();
};

// Shared by the bench and its report.
std::string selfPath();
double megabytes(const std::filesystem::path& file);
// A folder that the server account, which writes the backups, can write.
void makeOpenFolder(const std::filesystem::path& folder);
// `program arguments... --server <server> --json`, its whole run timed.
Sample runProgram(const std::string& program, const Login& login,
                  const std::vector<std::string>& arguments);
