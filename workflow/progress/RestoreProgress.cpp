/*
 * Prices a restore from what the backup holds, then follows the output and returns the cost done
 * over the total. Each line goes through RecordCounts, which tells whether a table opens, advances
 * or ends. Lines must be given once each and in order, since the place reached is kept from one
 * call to the next.
 */
#include "workflow/progress/RestoreProgress.h"

#include "workflow/progress/ProgressCosts.h"

#include <algorithm>
#include <numeric>
#include <regex>

namespace {

// "gbak:    activating and creating deferred index CLIENTS_NAME"
const std::regex deferredIndex(R"(^gbak:\s*activating and creating deferred index .+$)");

double linesCost(std::uint64_t lines) {
    return static_cast<double>(lines) * ProgressCosts::restorePerLine;
}

} // namespace

RestoreProgress::RestoreProgress(const BackupContents& contents, bool buildsIndexes)
    : contents_(contents) {
    for (std::size_t i = 0; i < contents_.tables.size(); ++i) {
        const BackupContents::Table& table = contents_.tables[i];
        tables_.emplace(table.name, i);
        const auto records = static_cast<double>(table.records);
        // One entry per table, in the order of contents_.tables, so that a place found in tables_
        // serves for both.
        tableCosts_.push_back(static_cast<double>(table.bytes) * ProgressCosts::restorePerByte +
                              records * ProgressCosts::restorePerRecord);
        // The server builds the indexes in the order the backup wrote them.
        if (buildsIndexes)
            indexCosts_.insert(indexCosts_.end(), table.indexes,
                               records * ProgressCosts::indexPerRecord);
    }
    total_ = linesCost(contents_.lines) +
             std::accumulate(tableCosts_.begin(), tableCosts_.end(), 0.0) +
             std::accumulate(indexCosts_.begin(), indexCosts_.end(), 0.0);
}

double RestoreProgress::estimate(std::uint64_t lines, std::uint64_t backupBytes) {
    return linesCost(lines) + static_cast<double>(backupBytes) * ProgressCosts::restoreAllInPerByte;
}

double RestoreProgress::read(const std::string& line) {
    ++lines_;
    const RecordCounts::Line kind = counts_.read(line);
    // Anything but a count ends the table under way. Its whole cost is credited, even if its last
    // count fell short, and the reset keeps it from being credited twice.
    if (kind != RecordCounts::Line::Count && current_) {
        finishedData_ += tableCosts_[*current_];
        current_.reset();
    }
    if (kind == RecordCounts::Line::Table) {
        const auto found = tables_.find(counts_.currentTable());
        // A table the contents do not list leaves current_ empty: its data adds nothing to the
        // share.
        if (found != tables_.end())
            current_ = found->second;
    } else if (kind == RecordCounts::Line::Other && std::regex_match(line, deferredIndex)) {
        ++indexesStarted_;
    }
    if (total_ <= 0)
        return 0;
    // An index is built once the next one is announced.
    const std::size_t indexesBuilt =
        std::min(indexesStarted_ > 0 ? indexesStarted_ - 1 : 0, indexCosts_.size());
    // Lines beyond those of the backup add nothing, or a talkative restore would pass for an
    // advanced one. With 3 indexes announced, only the first 2 costs count.
    const double done =
        linesCost(std::min(lines_, contents_.lines)) + dataDone() +
        std::accumulate(indexCosts_.begin(),
                        indexCosts_.begin() + static_cast<std::ptrdiff_t>(indexesBuilt), 0.0);
    return std::min(1.0, done / total_);
}

double RestoreProgress::dataDone() const {
    if (!current_)
        return finishedData_;
    const BackupContents::Table& table = contents_.tables[*current_];
    const auto found = counts_.tables().find(table.name);
    // Without records there is nothing to divide by; the table's cost comes in when the next line
    // ends it.
    if (table.records == 0 || found == counts_.tables().end())
        return finishedData_;
    // 5000 records restored out of 20000 add a quarter of the table's cost.
    return finishedData_ +
           tableCosts_[*current_] * std::min(1.0, static_cast<double>(found->second) /
                                                      static_cast<double>(table.records));
}
