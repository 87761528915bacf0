#pragma once

#include "workflow/progress/RecordCounts.h"
#include "workflow/storage/BackupContents.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// How far the server's restore of a backup is, read from its verbose output
// against what the backup holds: the lines it writes (each object it
// commits), the data of each table, by its records, then the indexes it
// builds at the end, each weighing its table's records.
class RestoreProgress {
public:
    // Without `buildsIndexes` (a restore without indexes), no index is
    // waited for.
    explicit RestoreProgress(const BackupContents& contents, bool buildsIndexes = true);

    // The restore's expected cost (ProgressCosts' unit).
    double cost() const { return total_; }
    // The same for a backup known only by its output's lines and its bytes.
    static double estimate(std::uint64_t lines, std::uint64_t backupBytes);
    // One line of the output; returns the share of the restore done, 0 to 1.
    double read(const std::string& line);

private:
    double dataDone() const;

    BackupContents contents_;
    // Each table's place in contents_.tables.
    std::map<std::string, std::size_t> tables_;
    // The cost of the data of each table, and of each index in the order the
    // server builds them.
    std::vector<double> tableCosts_;
    std::vector<double> indexCosts_;
    double total_ = 0;
    RecordCounts counts_{RecordCounts::Output::Restore};
    std::uint64_t lines_ = 0;
    double finishedData_ = 0;
    std::optional<std::size_t> current_;
    std::size_t indexesStarted_ = 0;
};
