/*
 * Reads a verbose output one line at a time: a table line sets the current table, and the counts
 * after it go to that table. A reading of a backup can then be compared with one of its restore,
 * table by table.
 */
#include "workflow/progress/RecordCounts.h"

#include <regex>

namespace {

// "gbak:    writing data for table CLIENTS " / "gbak:restoring data for table CLIENTS"
const std::regex backupTable(R"(^gbak:\s*writing data for table (.+?)\s*$)");
// The lazy group leaves trailing blanks to the \s* after it, so a table gets the same name from
// both outputs.
const std::regex restoreTable(R"(^gbak:\s*restoring data for table (.+?)\s*$)");
// "gbak:5000 records written " / "gbak:   5000 records restored"
const std::regex backupCount(R"(^gbak:\s*(\d+) records written\s*$)");
const std::regex restoreCount(R"(^gbak:\s*(\d+) records restored\s*$)");

// "1 enregistrement sauvegardé", "5 enregistrements restaurés".
std::string count(std::uint64_t records, const std::string& done) {
    const char* plural = records > 1 ? "s" : "";
    return std::to_string(records) + " enregistrement" + plural + " " + done + plural;
}

} // namespace

RecordCounts::Line RecordCounts::read(const std::string& line) {
    const bool backup = output_ == Output::Backup;
    std::smatch match;
    if (std::regex_match(line, match, backup ? backupTable : restoreTable)) {
        current_ = match[1];
        // A table without any count line stays at 0, and one announced again keeps the count it
        // had.
        tables_.emplace(current_, 0);
        return Line::Table;
    }
    if (!current_.empty() && std::regex_match(line, match, backup ? backupCount : restoreCount)) {
        // Counts are running totals, so they replace each other: 5000 then 7200 leaves 7200, not
        // 12200.
        tables_[current_] = std::stoull(match[1]);
        return Line::Count;
    }
    return Line::Other;
}

std::uint64_t RecordCounts::records() const {
    std::uint64_t total = 0;
    for (const auto& [table, records] : tables_)
        total += records;
    return total;
}

std::string RecordCounts::differenceFrom(const RecordCounts& restored) const {
    for (const auto& [table, records] : tables_) {
        const auto found = restored.tables_.find(table);
        // A table the restore never named counts as 0, so it makes no difference if it was empty
        // in the backup.
        const std::uint64_t back = found == restored.tables_.end() ? 0 : found->second;
        if (back != records)
            return "table " + table + " : " + count(records, "sauvegardé") + ", " +
                   count(back, "restauré");
    }
    // The first loop sees only the backup's tables; this one finds those that only the restore
    // filled.
    for (const auto& [table, records] : restored.tables_)
        if (records != 0 && tables_.find(table) == tables_.end())
            return "table " + table + " : " + count(records, "restauré") + ", aucun sauvegardé";
    return {};
}
