#pragma once

#include "DatabaseBench.h"

#include <filesystem>
#include <string>
#include <vector>

// The program's page-level backups (.nbz, the server's nbackup) against its
// logical ones (.gbz), all by its command line, on a copy of the database
// so that the changes between levels leave the others' database as it is:
// the level 0 and the level 1 taken after 1 % of the rows of its largest
// table were changed in one range, against the .gbz backup; the restore of
// the chain of both against the .gbz restore; the restore over an existing
// database, whose safety copy is then a page-level level 0, against the
// same restore to a new path. Every contender runs once per round, in an
// order that changes at every round.
class PagesBench {
public:
    PagesBench(const Login& login, const std::filesystem::path& database,
               const std::filesystem::path& folder);

    // The copy of the database, and the files the restores read: a .gbz,
    // then a level 0, the rows changed, and its level 1.
    void prepare();
    void measure(int runs);
    void cleanUp();

    const std::vector<Contender>& backups() const { return backups_; }
    const std::vector<Contender>& restores() const { return restores_; }
    // The largest table, and the rows each level 1 follows the change of.
    const std::string& table() const { return table_; }
    long long changedRows() const { return changedRows_; }

private:
    std::filesystem::path file(const std::string& name) const { return folder_ / name; }
    void removeOutputs() const;
    // Changes the next range of 1 % of the rows of table().
    void changeRows();
    std::string isql(const std::string& sql) const;
    Sample backup(const std::filesystem::path& target, const std::vector<std::string>& more) const;
    Sample restore(const std::filesystem::path& source, const std::filesystem::path& target) const;
    void replaceable(const std::filesystem::path& target) const;
    std::vector<Contender> makeBackups();
    std::vector<Contender> makeRestores() const;

    Login login_;
    std::filesystem::path source_;
    std::filesystem::path folder_;
    std::filesystem::path database_;
    std::string program_;
    std::string table_ = "ORDERS";
    long long rows_ = 0;
    long long lowestId_ = 0;
    long long changedRows_ = 0;
    int changes_ = 0;
    std::vector<Contender> backups_ = makeBackups();
    std::vector<Contender> restores_ = makeRestores();
};
