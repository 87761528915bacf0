/*
 * Runs the same backups and restores through the program's window mode, its command line and the
 * usual tools, round after round, and keeps one Sample for each run. prepare() makes the source
 * files that the contenders read, measure() runs the groups, and cleanUp() removes the files, in
 * that order. Each make method returns named contenders whose lambdas do one run, or an empty list
 * when the selection leaves them out. A measured run passes through measureOnce(), which clears
 * old outputs and tries again after a failure. The reports look contenders up by name, so a name
 * changed here must change there too.
 */
#include "DatabaseBench.h"

#include "backupzip/age/AgeEncryptor.h"
#include "backupzip/age/AgeIdentity.h"
#include "backupzip/codec/CompressionLevel.h"
#include "objectstore/AwsConfig.h"
#include "objectstore/MultipartUpload.h"
#include "objectstore/ObjectStoreError.h"
#include "objectstore/StoreClient.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

const std::string storeBucket = "bench-e2e";

// Every measure as it comes, to show the spread and what the machine did.
void printSample(const std::string& name, const Sample& sample) {
    std::fprintf(stderr, "    %-32s %7.2f s ", name.c_str(), sample.seconds);
    // The two parts left out are megabytes, not seconds, and would be misread in this line. It
    // goes to stderr, apart from the report on standard output.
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
        // Splits at the first blank: "total 12.5" gives "total" and "12.5". A line without a blank
        // is dropped, and a repeated key keeps its last value.
        const auto blank = line.find(' ');
        if (blank != std::string::npos)
            values[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return values;
}

} // namespace

std::string selfPath() {
    // The kernel's link to the running executable, which holds whatever the current folder or
    // argv[0]. ours() starts it again, and commandLineRun() looks for its neighbour in the same
    // folder.
    return fs::read_symlink("/proc/self/exe").string();
}

double megabytes(const fs::path& file) {
    // Decimal megabytes of 1,000,000 bytes, unlike the memory figures, which divide kilobytes by
    // 1024.
    return static_cast<double>(fs::file_size(file)) / 1e6;
}

void makeOpenFolder(const fs::path& folder) {
    fs::create_directories(folder);
    // Set apart from the creation, where the umask would take rights away. The server works under
    // its own account and has to create its files here.
    fs::permissions(folder, fs::perms::all);
}

Sample runProgram(const std::string& program, const Login& login,
                  const std::vector<std::string>& arguments) {
    std::vector<std::string> command{program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.insert(command.end(), {"--server", login.server, "--json"});
    const ChildRun run = runChild(command, ChildOutput::captured());
    Sample sample;
    // Both times are the whole process here, as nothing is read from its output. A run that fails
    // throws in runChild() and gives no sample.
    sample.seconds = sample.processSeconds = run.seconds;
    sample.peakMegabytes = run.peakMegabytes;
    return sample;
}

// hardware_concurrency() may return 0 when the number is unknown, hence the minimum of one thread.
// The result goes into zstd's -T option and into the contender's name.
DatabaseBench::DatabaseBench(const Login& login, const fs::path& database, const fs::path& folder,
                             const BenchSelection& selection)
    : login_(login), database_(database), folder_(folder), selection_(selection), self_(selfPath()),
      threads_(std::max(1u, std::thread::hardware_concurrency())) {}

void DatabaseBench::prepare() {
    makeOpenFolder(folder_);
    // Removes what an interrupted run may have left, before the sources are made.
    removeOutputs();
    withRetries("gbak -b", [this] { return gbakBackup(file("source.gbk")); });
    withRetries("ours -> .gbz", [this] { return ours("backup", database_, file("source.gbz")); });
    // Taken once, as each restore in the rounds starts from these same two files. The steps below
    // read source.gbz as well, so they must follow its backup.
    sourceGbkMegabytes_ = megabytes(file("source.gbk"));
    sourceGbzMegabytes_ = megabytes(file("source.gbz"));
    if (selection_.commandLine)
        prepareEncryption();
    if (selection_.objectStore)
        prepareStore();
}

// The bucket of these runs; a bucket left by an earlier run serves again.
void DatabaseBench::prepareStore() const {
    const StoreSettings settings = AwsConfig::load();
    try {
        StoreClient(settings).send({.method = "PUT", .object = {storeBucket, ""}});
    } catch (const ObjectStoreError& e) {
        // A 409 is the store's answer for a bucket that exists already, and is accepted. Any other
        // failure goes up to the caller.
        if (e.failure().status != 409)
            throw;
    }
    MultipartUpload upload(settings, *ObjectAddress::parse(storeObject("source.gbz")));
    std::ifstream in(file("source.gbz"), std::ios::binary);
    std::vector<char> buffer(1 << 20);
    // The last read usually falls short and sets the stream's failure, so gcount() decides whether
    // bytes remain. A file of 2.5 MiB gives two writes of 1 MiB and one of 512 KiB, then the loop
    // ends.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
        upload.write(buffer.data(), static_cast<std::size_t>(in.gcount()));
    // The parts become an object only once the upload is completed; before that no restore could
    // read it.
    upload.complete();
}

std::string DatabaseBench::storeObject(const std::string& name) const {
    // The file name without its extension keeps databases apart in the one bucket: for
    // /data/sales.fdb, source.gbz is stored as sales/source.gbz. Databases measured together need
    // different names for this to hold.
    return ObjectAddress{storeBucket, database_.stem().string() + "/" + name}.text();
}

void DatabaseBench::prepareEncryption() {
    const AgeIdentity identity = AgeIdentity::generate();
    // Kept in the object because the encrypted backup reads it when it runs, well after the
    // contenders were made.
    publicKey_ = identity.recipient().text();
    {
        // The inner block closes the file, so the key is written out before the command line reads
        // it.
        std::ofstream key(file("key.txt"));
        key << identity.text() << '\n';
    }
    fs::permissions(file("key.txt"), fs::perms::owner_read | fs::perms::owner_write);
    std::ifstream in(file("source.gbz"), std::ios::binary);
    std::ofstream out(file("source.gbz.age"), std::ios::binary);
    AgeEncryptor encryptor({identity.recipient()});
    std::vector<char> buffer(1 << 20);
    std::vector<char> encrypted;
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        encrypted.clear();
        encryptor.encrypt(buffer.data(), static_cast<std::size_t>(in.gcount()), encrypted);
        out.write(encrypted.data(), static_cast<std::streamsize>(encrypted.size()));
    }
    encrypted.clear();
    // An age file marks its last chunk, so it is complete only with the bytes that finish() gives.
    // Without them a reader would take the file for truncated.
    encryptor.finish(encrypted);
    out.write(encrypted.data(), static_cast<std::streamsize>(encrypted.size()));
    // A stream stays failed after a failed write, so this one check covers the writes in the loop
    // too.
    if (!out.flush())
        throw std::runtime_error("cannot write " + file("source.gbz.age").string());
}

// Measures every contender once per round instead of all its runs in a row, so that a slow spell
// of the server is spread over all. An exception after the last retry leaves at once, without
// removing the outputs.
void DatabaseBench::measure(int runs) {
    for (int round = 0; round < runs; ++round) {
        std::fprintf(stderr, "  round %d/%d\n", round + 1, runs);
        // The command line's runs next to the window's, before them at every
        // other round.
        std::vector<std::vector<Contender>*> groups{
            &backups_,  &commandLineBackups_, &restores_,     &commandLineRestores_,
            &verified_, &protectedRestores_,  &storeBackups_, &storeRestores_};
        // Rounds count from 0, so the second, the fourth and so on start with the command line.
        // The swap exchanges pointers in a list made anew each round, and the groups themselves
        // stay as they are.
        if (round % 2 == 1) {
            std::swap(groups[0], groups[1]);
            std::swap(groups[2], groups[3]);
        }
        for (auto* group : groups)
            for (std::size_t step = 0; step < group->size(); ++step) {
                // Starts one contender further each round, so none always runs first: with three
                // of them, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0. An empty group never
                // reaches the modulo.
                Contender& contender = (*group)[(step + round) % group->size()];
                // One sample is added per round, so the same index means the same round in every
                // contender, which the ratios within a round rely on.
                contender.samples.push_back(measureOnce(contender));
                printSample(contender.name, contender.samples.back());
            }
    }
    removeOutputs();
}

// Also removes the sources, which measure() leaves in place. fs::remove accepts a file that does
// not exist, so the encrypted file and the key need no check of the selection.
void DatabaseBench::cleanUp() {
    removeOutputs();
    removeSafetyCopies();
    fs::remove(file("source.gbk"));
    fs::remove(file("source.gbz"));
    fs::remove(file("source.gbz.age"));
    fs::remove(file("key.txt"));
}

// Other programs share the server, and may restart it: a run that fails is
// run again once the server answers, and only a third failure stops.
template <typename Run>
std::invoke_result_t<Run> DatabaseBench::withRetries(const std::string& name, Run run) const {
    // The third failure is thrown on as it was; the first two are printed and followed by a wait.
    // `run` is called again from its start, so it must not depend on what a failed attempt left.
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

Sample DatabaseBench::measureOnce(const Contender& contender) const {
    return withRetries(contender.name, [&] {
        // Done for each attempt, since a failed one may leave half a file. With the sync, writes
        // still pending from earlier runs reach the disk before this run and do not weigh on it.
        removeOutputs();
        ::sync();
        return contender.run();
    });
}

// Up to two minutes, asking every two seconds.
void DatabaseBench::waitForServer() const {
    // At most 60 tries of two seconds' sleep each. It returns normally even when none succeeds,
    // and the next attempt of the caller then fails by itself.
    for (int second = 0; second < 120; second += 2) {
        ::sleep(2);
        try {
            // runChild() throws unless the command exits with 0, so reaching the next line means
            // that the server has answered.
            runChild({"fbsvcmgr", login_.server + ":service_mgr", "-info_server_version"});
            return;
        } catch (const std::exception&) {
            // Not back yet.
        }
    }
}

void DatabaseBench::removeOutputs() const {
    // Each file that a contender writes in the folder belongs in these lists, or its next run
    // would find the old one in place. The source files are left out, as all the rounds read them.
    for (const char* name : {"ours.gbz",
                             "ours.gbk",
                             "cli.gbk",
                             "cli.gbk.zst",
                             "cli.gbk.gz",
                             "cli-copy.gbk",
                             "unzstd.gbk",
                             "ours.fdb",
                             "cli.fdb",
                             "verified.gbz",
                             "verified.gbz.echec-verification",
                             "by-hand.gbk",
                             "by-hand.fdb",
                             "command-line.gbz",
                             "command-line.fdb",
                             "command-line.gbz.age",
                             "command-line-age.fdb",
                             "store-local.gbz",
                             "store-local.fdb",
                             "store-object.fdb"})
        fs::remove(file(name));
    // The outputs of the protected restores. The databases to be replaced are copied in again by
    // replaceable() within the run itself.
    for (const char* name : {"protected.fdb", "plain.fdb", "protected-by-hand.fdb",
                             "safety-by-hand.gbk", "safety-by-hand.gbk.zst"})
        fs::remove(file(name));
}

// The user and the password come from ISC_USER and ISC_PASSWORD, out of the
// list of processes.
std::vector<std::string> DatabaseBench::service() const {
    // Through the service manager the server does the work and opens the files itself, so the
    // paths given to gbak must be valid for the server, and open to its account.
    return {"-se", login_.server + ":service_mgr"};
}

double DatabaseBench::gbakBackup(const fs::path& out) const {
    return gbakBackupOf(database_, out);
}

// The verbose output goes to /dev/null; gbak still fetches every line.
double DatabaseBench::gbakBackupOf(const fs::path& database, const fs::path& out) const {
    // -g leaves garbage collection out of the backup, so that its time does not include clearing
    // old record versions.
    std::vector<std::string> command{"gbak", "-b", "-v", "-g", "-l", "-nt"};
    for (const auto& argument : service())
        command.push_back(argument);
    command.insert(command.end(), {database.string(), out.string()});
    return runChild(command).seconds;
}

double DatabaseBench::gbakRestore(const fs::path& in, const fs::path& target) const {
    // -rep replaces a target that exists and creates one that does not, so the same command serves
    // the plain restore and protectedByHand(), which restores over a copy.
    std::vector<std::string> command{"gbak",       "-rep", "-v",       "-use_all_space",
                                     "-page_size", "4096", "-buffers", "3000"};
    for (const auto& argument : service())
        command.push_back(argument);
    command.insert(command.end(), {in.string(), target.string()});
    return runChild(command).seconds;
}

Sample DatabaseBench::ours(const std::string& operation, const fs::path& database,
                           const fs::path& backupFile) const {
    // Starts this executable anew for a single operation, so that the peak memory belongs to that
    // operation alone. For a restore, `database` is the target and `backupFile` the source.
    const ChildRun run =
        runChild({self_, "--window", operation, database.string(), backupFile.string()},
                 ChildOutput::captured());
    const auto values = parseLines(run.output);
    Sample sample;
    // The time that the window run reports for itself; the whole process, start included, goes
    // into processSeconds. If "total" is missing, at() throws and the run counts as failed.
    sample.seconds = std::stod(values.at("total"));
    sample.peakMegabytes = run.peakMegabytes;
    sample.processSeconds = run.seconds;
    // A phase that the run did not print stays absent from the parts rather than being recorded as
    // zero, so a reader that uses at() must know which operation it looks at.
    for (const char* part : {"server", "verify", "work", "safety", "cleanup"})
        if (values.count(part))
            sample.parts[part] = std::stod(values.at(part));
    // Printed in kilobytes and kept in megabytes: 40960 becomes 40. They share the map with the
    // times, which is why printSample() skips them.
    sample.parts["idle"] = std::stod(values.at("idle_kb")) / 1024.0;
    sample.parts["startup_peak"] = std::stod(values.at("startup_peak_kb")) / 1024.0;
    return sample;
}

// gbak, then one more command on its output.
Sample DatabaseBench::gbakThen(const std::string& tool, const std::vector<std::string>& command,
                               const ChildOutput& output) const {
    Sample sample;
    sample.parts["gbak"] = gbakBackup(file("cli.gbk"));
    // The command must read cli.gbk, just written by the backup. With no tool named, the sample is
    // gbak's time alone.
    if (!tool.empty())
        sample.parts[tool] = runChild(command, output).seconds;
    // The steps run one after the other, so their times add up: 10 s of gbak and 3 s of zstd make
    // 13 s. What passes between the two processes is not counted.
    sample.seconds = sample.parts["gbak"] + (tool.empty() ? 0 : sample.parts[tool]);
    return sample;
}

// `saverestore backup|restore --json ...`: the whole run of the process,
// with the operation's own time, from the JSON line, as a part.
Sample DatabaseBench::commandLineRun(const std::string& operation, const std::string& fileOption,
                                     const fs::path& database, const fs::path& backupFile,
                                     const std::vector<std::string>& more) const {
    // The program is taken from the folder of this executable, not from PATH, so both must be
    // built into the same place.
    const fs::path program = fs::path(self_).parent_path() / "saverestore";
    std::vector<std::string> command{program.string(), operation,           "--server",
                                     login_.server,    "--database",        database.string(),
                                     fileOption,       backupFile.string(), "--json"};
    command.insert(command.end(), more.begin(), more.end());
    const ChildRun run = runChild(command, ChildOutput::captured());
    const std::string key = "\"seconds\":";
    // Searches from the end, so the last such key of the output counts if there are several.
    const auto at = run.output.rfind(key);
    if (at == std::string::npos)
        throw std::runtime_error("no JSON summary from " + program.string() + "\n" + run.output);
    Sample sample;
    sample.seconds = sample.processSeconds = run.seconds;
    sample.peakMegabytes = run.peakMegabytes;
    // std::stod stops at the first character that is not part of the number, so the rest of the
    // JSON line does no harm: "12.5,..." gives 12.5.
    sample.parts["operation"] = std::stod(run.output.substr(at + key.size()));
    return sample;
}

// A backup proven by hand: gbak's backup, then its restore into a scratch
// database.
Sample DatabaseBench::gbakBackupThenRestore() const {
    Sample sample;
    sample.parts["gbak -b"] = gbakBackup(file("by-hand.gbk"));
    // Reads the file that the line before has written, so the two steps cannot change places. The
    // total is their sum.
    sample.parts["gbak -rep"] = gbakRestore(file("by-hand.gbk"), file("by-hand.fdb"));
    sample.seconds = sample.parts["gbak -b"] + sample.parts["gbak -rep"];
    return sample;
}

Sample DatabaseBench::unzstdThenGbak() const {
    Sample sample;
    const fs::path gbk = file("unzstd.gbk");
    // Starts from the same source.gbz as the program's own restore, so both sides unpack identical
    // data.
    sample.parts["zstd -d"] = unpackForServer(gbk);
    sample.parts["gbak"] = gbakRestore(gbk, file("cli.fdb"));
    sample.seconds = sample.parts["zstd -d"] + sample.parts["gbak"];
    return sample;
}

// A copy of the benchmark's database at `target`, for a restore to replace,
// and no safety copy left from the rounds before: the program keeps three
// per path, which would fill the disk over many rounds of 500 MB. Done
// before the clock starts, its writes on the disk.
void DatabaseBench::replaceable(const fs::path& target) const {
    // Called before the contender's own timing begins, so neither the deletion nor the copy is
    // part of its seconds.
    removeSafetyCopies();
    fs::copy_file(database_, target, fs::copy_options::overwrite_existing);
    // The server's account opens it, as it opens the database it was copied from.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::group_write | fs::perms::others_read |
                                fs::perms::others_write);
    ::sync();
}

// The program's "replaced" folder, in every application folder of
// XDG_DATA_HOME (the window's runs and the command line's have their own).
void DatabaseBench::removeSafetyCopies() const {
    // Without the variable nothing is removed; the default data folder of the user is not
    // searched.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome == nullptr)
        return;
    // Errors are ignored on purpose: a data folder that does not exist gives an empty loop, and an
    // application folder without "replaced" is passed over.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dataHome, ignored))
        fs::remove_all(entry.path() / "replaced", ignored);
}

// The program's protected restore done with the command line tools: gbak's
// backup of the database about to be replaced, compressed as the program
// compresses its safety copy, then the new backup unpacked and restored over
// the database.
Sample DatabaseBench::protectedByHand() const {
    const fs::path target = file("protected-by-hand.fdb");
    replaceable(target);
    Sample sample;
    const std::string safety = file("safety-by-hand.gbk").string();
    // Backs up the copy about to be replaced, not the original database, as the safety copy has to
    // come from the target. It must come before the restore, which overwrites it.
    sample.parts["gbak -b"] = gbakBackupOf(target, safety);
    sample.parts["zstd"] =
        runChild({"zstd", "-q", "-f", zstdLevel(), zstdThreads(), safety, "-o", safety + ".zst"})
            .seconds;
    const fs::path gbk = file("unzstd.gbk");
    sample.parts["zstd -d"] = unpackForServer(gbk);
    sample.parts["gbak -rep"] = gbakRestore(gbk, target);
    // Adds the four timed steps only, so the preparation by replaceable() stays out of the total.
    for (const char* part : {"gbak -b", "zstd", "zstd -d", "gbak -rep"})
        sample.seconds += sample.parts[part];
    return sample;
}

// The program's source.gbz unpacked by zstd into `gbk`; its seconds. zstd
// gives its output the mode of the program's backup, the user's alone: the
// server's account must read it as it reads gbak's own files.
double DatabaseBench::unpackForServer(const fs::path& gbk) const {
    // The time is taken before the permissions change, which is therefore not counted as
    // unpacking.
    const double seconds =
        runChild({"zstd", "-q", "-f", "-d", file("source.gbz").string(), "-o", gbk.string()})
            .seconds;
    // Adds to the mode instead of replacing it: 0600 becomes 0644, and the owner can still write.
    fs::permissions(gbk, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
    return seconds;
}

// Appended rather than "-" + ...: GCC 12 warns of a false overlap there.
std::string DatabaseBench::zstdLevel() const {
    // Takes the level from the program's own constant, so zstd compresses as hard as the program
    // does, and a change there carries over to the pair.
    std::string level = "-";
    return level += std::to_string(zipCompressionLevel);
}

std::string DatabaseBench::zstdThreads() const {
    return "-T" + std::to_string(threads_);
}

std::vector<Contender> DatabaseBench::makeBackups() const {
    // The lambdas of the contenders hold `this`, so the bench must stay at its address for as long
    // as they may run.
    Contender oursGbz{"ours -> .gbz",
                      [this] { return ours("backup", database_, file("ours.gbz")); }};
    // The verified backups and the command line are still compared with the window's plain backup,
    // so it is kept for them when the other pairs are left out.
    if (!selection_.compare)
        return selection_.verify || selection_.commandLine ? std::vector<Contender>{oursGbz}
                                                           : std::vector<Contender>{};
    // The path that gbakThen() has gbak write; the two must stay the same. The lambdas capture it
    // by value, since this local is gone when they run.
    const std::string cli = file("cli.gbk").string();
    return {
        oursGbz,
        {"ours -> .gbk", [this] { return ours("backup", database_, file("ours.gbk")); }},
        {"gbak -b (server alone)", [this] { return gbakThen("", {}); }},
        {"gbak -b, zstd " + zstdLevel() + " " + zstdThreads(),
         [this, cli] {
             return gbakThen(
                 "zstd", {"zstd", "-q", "-f", zstdLevel(), zstdThreads(), cli, "-o", cli + ".zst"});
         }},
        {"gbak -b, cp",
         [this, cli] {
             return gbakThen("cp", {"cp", cli, file("cli-copy.gbk").string()});
         }},
        {"gbak -b, gzip -6",
         [this, cli] {
             // -c makes gzip write to standard output, which runChild() sends into the file.
             // Without it gzip would replace cli.gbk by its compressed form.
             return gbakThen("gzip", {"gzip", "-6", "-c", cli}, ChildOutput::into(cli + ".gz"));
         }},
    };
}

std::vector<Contender> DatabaseBench::makeRestores() const {
    // Restores the source.gbz that prepare() made, not the latest backup of the rounds, so each
    // round reads the same bytes.
    Contender oursRestore{"ours <- .gbz",
                          [this] { return ours("restore", file("ours.fdb"), file("source.gbz")); }};
    // Unlike the backup, the restore is kept for the command line only: the verified group has
    // nothing to compare it with.
    if (!selection_.compare)
        return selection_.commandLine ? std::vector<Contender>{oursRestore}
                                      : std::vector<Contender>{};
    return {
        oursRestore,
        {"zstd -d, gbak -rep", [this] { return unzstdThenGbak(); }},
        {"gbak -rep .gbk (server alone)",
         [this] {
             // The restore from a .gbk that is ready, with nothing to unpack. It gives the
             // server's share used in the report, so the total and the gbak part are the same
             // number.
             Sample sample;
             sample.seconds = sample.parts["gbak"] =
                 gbakRestore(file("source.gbk"), file("cli.fdb"));
             return sample;
         }},
    };
}

std::vector<Contender> DatabaseBench::makeVerified() const {
    if (!selection_.verify)
        return {};
    // The same proof on both sides: the program's verified backup against a gbak backup followed
    // by a restore into a scratch database.
    return {
        {"ours -> .gbz verified",
         [this] { return ours("verified-backup", database_, file("verified.gbz")); }},
        {"gbak -b, gbak -rep (by hand)", [this] { return gbakBackupThenRestore(); }},
    };
}

std::vector<Contender> DatabaseBench::makeCommandLineBackups() const {
    if (!selection_.commandLine)
        return {};
    return {{"saverestore backup -> .gbz",
             [this] {
                 return commandLineRun("backup", "--output", database_, file("command-line.gbz"));
             }},
            {"saverestore backup -> .gbz.age", [this] {
                 // `publicKey_` is read when the lambda runs, not when it is made, so prepare()
                 // has to come before the first round.
                 return commandLineRun("backup", "--output", database_,
                                       file("command-line.gbz.age"), {"--encrypt-to", publicKey_});
             }}};
}

std::vector<Contender> DatabaseBench::makeCommandLineRestores() const {
    if (!selection_.commandLine)
        return {};
    return {{"saverestore restore <- .gbz",
             [this] {
                 return commandLineRun("restore", "--input", file("command-line.fdb"),
                                       file("source.gbz"));
             }},
            {"saverestore restore <- .gbz.age", [this] {
                 // Needs the encrypted file and the key that prepareEncryption() wrote, and
                 // restores into a database of its own, apart from the plain run's.
                 return commandLineRun("restore", "--input", file("command-line-age.fdb"),
                                       file("source.gbz.age"),
                                       {"--identity", file("key.txt").string()});
             }}};
}

// The same command line with a local file and with an object of the store,
// in turns.
std::vector<Contender> DatabaseBench::makeStoreBackups() const {
    if (!selection_.objectStore)
        return {};
    // The local run bears the same name as in the command line's group, but it has its own samples
    // and its own files. It is measured again here to have both sides close in time.
    return {{"saverestore backup -> .gbz",
             [this] {
                 return commandLineRun("backup", "--output", database_, file("store-local.gbz"));
             }},
            {"saverestore backup -> s3 .gbz", [this] {
                 // Each round writes the same object again; removeOutputs() works on the local
                 // folder and does not touch it.
                 return commandLineRun("backup", "--output", database_,
                                       storeObject("command-line.gbz"));
             }}};
}

std::vector<Contender> DatabaseBench::makeStoreRestores() const {
    if (!selection_.objectStore)
        return {};
    return {{"saverestore restore <- .gbz",
             [this] {
                 return commandLineRun("restore", "--input", file("store-local.fdb"),
                                       file("source.gbz"));
             }},
            {"saverestore restore <- s3 .gbz", [this] {
                 // Reads the object that prepareStore() uploaded, a copy of the local source.gbz,
                 // so the two contenders differ only in where the bytes come from.
                 return commandLineRun("restore", "--input", file("store-object.fdb"),
                                       storeObject("source.gbz"));
             }}};
}

std::vector<Contender> DatabaseBench::makeProtectedRestores() const {
    if (!selection_.protect)
        return {};
    return {
        {"ours <- .gbz, protected",
         [this] {
             // Within the lambda, so a retry also gets a fresh database to replace. It finishes
             // before ours() starts the window process that measures the time.
             replaceable(file("protected.fdb"));
             return ours("restore", file("protected.fdb"), file("source.gbz"));
         }},
        {"ours <- .gbz, plain",
         [this] { return ours("restore", file("plain.fdb"), file("source.gbz")); }},
        {"gbak -b, zstd; zstd -d, gbak -rep", [this] { return protectedByHand(); }},
    };
}
