/*
 * Times page-level and logical backups and restores by running saverestore as a child process on a
 * private copy of the database. prepare() must come first: it makes the folders and the copy,
 * counts the rows and writes the chain folder that the restores read. measure() then runs the
 * contenders, lambdas bound to this object, and appends one sample to each per round, deleting
 * outputs in between but leaving the chain alone. changeRows() moves a shared counter on, so each
 * level 1 follows an update of the next range of rows.
 */
#include "PagesBench.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// "NAME   value" of isql's SET LIST output.
long long listValue(const std::string& output, const std::string& name) {
    std::istringstream lines(output);
    std::string word;
    long long value = 0;
    // If what follows the name is not a number, as for MIN of an empty table, the failed read also
    // ends the loop, and the function throws.
    while (lines >> word)
        if (word == name && lines >> value)
            return value;
    throw std::runtime_error("no " + name + " in isql's output:\n" + output);
}

void printSample(const Contender& contender) {
    const Sample& sample = contender.samples.back();
    std::fprintf(stderr, "    %-44s %7.2f s", contender.name.c_str(), sample.seconds);
    for (const auto& [part, value] : sample.parts)
        std::fprintf(stderr, "  %s %.2f", part.c_str(), value);
    std::fprintf(stderr, "\n");
}

} // namespace

PagesBench::PagesBench(const Login& login, const fs::path& database, const fs::path& folder)
    : login_(login), source_(database), folder_(folder), database_(folder / "pages.fdb"),
      program_((fs::path(selfPath()).parent_path() / "saverestore").string()) {}

void PagesBench::prepare() {
    makeOpenFolder(folder_);
    for (const char* name : {"chain", "out", "level1"})
        fs::create_directories(file(name));
    removeOutputs();
    for (const auto& entry : fs::directory_iterator(file("chain")))
        fs::remove(entry.path());
    replaceable(database_);
    const std::string counts =
        isql("SET LIST ON; SELECT COUNT(*) AS N, MIN(ID) AS LOWEST FROM " + table_ + ";");
    rows_ = listValue(counts, "N");
    lowestId_ = listValue(counts, "LOWEST");
    // Whole division: 12345 rows give 123 per change.
    changedRows_ = rows_ / 100;
    // The order matters: the logical backup and the level 0 see the same rows, and the update must
    // fall between the levels, as a level 1 holds the pages changed since its level 0.
    backup(file("chain/logical.gbz"), {});
    backup(file("chain/level0.nbz"), {"--level", "0"});
    changeRows();
    backup(file("chain/level1.nbz"), {"--level", "1"});
}

void PagesBench::measure(int runs) {
    for (int round = 0; round < runs; ++round) {
        std::fprintf(stderr, "  round %d/%d\n", round + 1, runs);
        for (auto* group : {&backups_, &restores_})
            for (std::size_t step = 0; step < group->size(); ++step) {
                // The round shifts the start: three contenders run as 0, 1, 2, then 1, 2, 0, so
                // none keeps its place.
                Contender& contender = (*group)[(step + round) % group->size()];
                // Deleting and flushing come before the run, so that leftover writes of the
                // previous contender don't slow the next one.
                removeOutputs();
                ::sync();
                contender.samples.push_back(contender.run());
                printSample(contender);
            }
    }
    removeOutputs();
}

void PagesBench::cleanUp() {
    removeOutputs();
    fs::remove_all(file("chain"));
    fs::remove(database_);
}

void PagesBench::removeOutputs() const {
    for (const char* folder : {"out", "level1"})
        for (const auto& entry : fs::directory_iterator(file(folder)))
            fs::remove(entry.path());
    for (const char* name : {"restored-gbz.fdb", "restored-nbz.fdb", "protected.fdb"})
        fs::remove(file(name));
    // The safety copies of the protected restores: three per path would fill the disk.
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"))
        fs::remove_all(fs::path(dataHome) / "saverestore" / "replaced");
}

// The next range of 1 % of the rows, one range after the other from the
// lowest identifier on.
void PagesBench::changeRows() {
    // With 10000 rows from identifier 1, the calls update 1 to 100, then 101 to 200, and the 101st
    // call starts at 1 again. The max keeps the remainder defined when the count is 0.
    const long long first = lowestId_ + (changes_++ * changedRows_) % std::max(rows_, 1LL);
    isql("UPDATE " + table_ + " SET QUANTITY = COALESCE(QUANTITY, 0) + 1 WHERE ID BETWEEN " +
         std::to_string(first) + " AND " + std::to_string(first + changedRows_ - 1) + "; COMMIT;");
}

// isql on the copy, the login from ISC_USER and ISC_PASSWORD.
std::string PagesBench::isql(const std::string& sql) const {
    const fs::path script = file("statement.sql");
    {
        // The inner block closes the file, and so flushes it, before isql reads it; -b makes isql
        // stop at the first error.
        std::ofstream out(script);
        out << sql << '\n';
    }
    return runChild({"isql-fb", "-q", "-b", "-i", script.string(),
                     login_.server + ":" + database_.string()},
                    ChildOutput::captured())
        .output;
}

Sample PagesBench::backup(const fs::path& target, const std::vector<std::string>& more) const {
    std::vector<std::string> arguments{"backup", "--database", database_.string(), "--output",
                                       target.string()};
    arguments.insert(arguments.end(), more.begin(), more.end());
    Sample sample = runProgram(program_, login_, arguments);
    // Measured once the program has ended; the report takes its sizes from this entry.
    sample.parts["MB"] = megabytes(target);
    return sample;
}

Sample PagesBench::restore(const fs::path& source, const fs::path& target) const {
    return runProgram(program_, login_,
                      {"restore", "--input", source.string(), "--database", target.string()});
}

// A copy of the database the server can open, its writes on the disk before
// the clock starts.
void PagesBench::replaceable(const fs::path& target) const {
    fs::copy_file(source_, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::group_write | fs::perms::others_read |
                                fs::perms::others_write);
    ::sync();
}

std::vector<Contender> PagesBench::makeBackups() {
    return {
        {"saverestore backup -> .gbz", [this] { return backup(file("out/logical.gbz"), {}); }},
        {"saverestore backup -> .nbz level 0",
         [this] {
             return backup(file("out/level0.nbz"), {"--level", "0"});
         }},
        // Its level 0 and the change of the rows before the clock starts.
        {"saverestore backup -> .nbz level 1, 1 % changed",
         [this] {
             // Only the last backup's sample is returned, so this level 0, the update and the
             // flush stay out of the time. A new level 0 each round keeps the level 1 to one
             // changed range, without those of earlier rounds.
             backup(file("level1/base.nbz"), {"--level", "0"});
             changeRows();
             ::sync();
             return backup(file("level1/level1.nbz"), {"--level", "1"});
         }},
    };
}

std::vector<Contender> PagesBench::makeRestores() const {
    return {
        {"saverestore restore <- .gbz",
         [this] { return restore(file("chain/logical.gbz"), file("restored-gbz.fdb")); }},
        {"saverestore restore <- .nbz levels 0 + 1",
         [this] { return restore(file("chain/level1.nbz"), file("restored-nbz.fdb")); }},
        {"saverestore restore <- .gbz, protected",
         [this] {
             // Puts a database at the target first, so that the restore finds one to protect; this
             // copy is not in the sample's time.
             replaceable(file("protected.fdb"));
             return restore(file("chain/logical.gbz"), file("protected.fdb"));
         }},
    };
}
