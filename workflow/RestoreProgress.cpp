/*
 * Turns the lines of a verbose restore into a share done between 0 and 1, weighed against what the
 * backup is known to hold. Each line passed to read first goes through counts_, whose kind decides
 * whether a table opens, goes on or ends. The share then adds up three costs: lines seen, table
 * data restored and indexes built. Lines must come in output order, since a table ends at the
 * first line that is not one of its counts.
 */
#include "RestoreProgress.h"

#include "ProgressCosts.h"

#include <algorithm>
#include <regex>

namespace {

// "gbak:    activating and creating deferred index CLIENTS_NAME"
const std::regex kDeferredIndex(R"(^gbak:\s*activating and creating deferred index .+$)");

double indexCost(std::uint64_t dataBytes) {
    return static_cast<double>(dataBytes) * ProgressCosts::kRestorePerByte *
           ProgressCosts::kIndexShare;
}

} // namespace

RestoreProgress::RestoreProgress(const BackupContents& contents) : contents_(contents) {
    for (std::size_t i = 0; i < contents_.tables.size(); ++i)
        tables_.emplace(contents_.tables[i].name, i);
}

double RestoreProgress::Cost(std::uint64_t lines, std::uint64_t dataBytes) {
    return static_cast<double>(lines) * ProgressCosts::kRestorePerLine +
           static_cast<double>(dataBytes) * ProgressCosts::kRestorePerByte + indexCost(dataBytes);
}

double RestoreProgress::cost() const {
    return Cost(contents_.lines, contents_.dataBytes());
}

double RestoreProgress::read(const std::string& line) {
    ++lines_;
    const RecordCounts::Line kind = counts_.read(line);
    // The finished table gets its full size here, whatever its last count said, before a new table
    // can take its place.
    if (kind != RecordCounts::Line::Count && current_) {
        finishedBytes_ += contents_.tables[*current_].bytes;
        current_.reset();
    }
    if (kind == RecordCounts::Line::Table) {
        const auto found = tables_.find(counts_.currentTable());
        // A table the backup's contents don't name leaves current_ empty, so its data adds
        // nothing.
        if (found != tables_.end())
            current_ = found->second;
    } else if (kind == RecordCounts::Line::Other && std::regex_match(line, kDeferredIndex)) {
        // With 4 indexes, the third announcement means 2 are done: 2/4 of the index cost.
        ++indexesStarted_;
    }
    const double total = cost();
    if (total <= 0)
        return 0;
    // An index is done once the next one is announced.
    const double indexes =
        contents_.indexes == 0
            ? 0
            : indexCost(contents_.dataBytes()) *
                  static_cast<double>(
                      std::min(indexesStarted_ > 0 ? indexesStarted_ - 1 : 0, contents_.indexes)) /
                  static_cast<double>(contents_.indexes);
    const double done =
        static_cast<double>(std::min(lines_, contents_.lines)) * ProgressCosts::kRestorePerLine +
        dataDone() * ProgressCosts::kRestorePerByte + indexes;
    return std::min(1.0, done / total);
}

double RestoreProgress::dataDone() const {
    double done = static_cast<double>(finishedBytes_);
    if (!current_)
        return done;
    const BackupContents::Table& table = contents_.tables[*current_];
    const auto found = counts_.tables().find(table.name);
    // A table of 1000 bytes and 200 records counts for 250 bytes once 50 records are in; the cap
    // holds when more records come than expected.
    if (table.records > 0 && found != counts_.tables().end())
        done +=
            static_cast<double>(table.bytes) *
            std::min(1.0, static_cast<double>(found->second) / static_cast<double>(table.records));
    return done;
}
