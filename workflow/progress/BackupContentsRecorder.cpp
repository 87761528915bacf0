/*
 * Builds a backup's table sizes, record counts and index counts line by line. Each line also
 * advances the shared counts_, so the caller must not feed it the same line again.
 */
#include "workflow/progress/BackupContentsRecorder.h"

#include <regex>

namespace {

// "gbak:    writing index CLIENTS_NAME "
const std::regex indexLine(R"(^gbak:\s*writing index .+$)");

} // namespace

void BackupContentsRecorder::read(const std::string& line, std::uint64_t bytesWritten) {
    ++contents_.lines;
    switch (counts_.read(line)) {
    case RecordCounts::Line::Table:
        close(bytesWritten);
        // The indexes announced since the previous table belong to this one, so the pending number
        // is handed over and restarts at zero.
        contents_.tables.push_back({counts_.currentTable(), 0, 0, pendingIndexes_});
        pendingIndexes_ = 0;
        open_ = true;
        openedAt_ = bytesWritten;
        break;
    case RecordCounts::Line::Count:
        if (open_)
            contents_.tables.back().records = counts_.tables().at(counts_.currentTable());
        break;
    case RecordCounts::Line::Other:
        close(bytesWritten);
        if (std::regex_match(line, indexLine)) {
            ++contents_.indexes;
            ++pendingIndexes_;
        }
        break;
    }
}

void BackupContentsRecorder::close(std::uint64_t bytesWritten) {
    if (!open_)
        return;
    // Opened at 4000 and closed at 9000 bytes, a table gets 5000; a total that has not grown gives
    // 0 rather than an unsigned wraparound.
    contents_.tables.back().bytes = bytesWritten > openedAt_ ? bytesWritten - openedAt_ : 0;
    open_ = false;
}

BackupContents BackupContentsRecorder::contents(std::uint64_t backupBytes) const {
    BackupContents contents = contents_;
    contents.backupBytes = backupBytes;
    // A table still open ends with the backup; only the returned copy is changed.
    if (open_)
        contents.tables.back().bytes = backupBytes > openedAt_ ? backupBytes - openedAt_ : 0;
    return contents;
}
