#pragma once

#include "workflow/progress/RecordCounts.h"
#include "workflow/storage/BackupContents.h"

#include <cstdint>
#include <string>

// Builds the BackupContents of a backup from its verbose output and the
// bytes it had written when each line came: a table's bytes are those
// written from its "writing data" line to the first line that is not one
// of its counts; its indexes are written just before it.
class BackupContentsRecorder {
public:
    explicit BackupContentsRecorder(RecordCounts& counts) : counts_(counts) {}

    // One output line, and the bytes of the backup written by then.
    void read(const std::string& line, std::uint64_t bytesWritten);
    // The contents once the backup is complete, `backupBytes` long.
    BackupContents contents(std::uint64_t backupBytes) const;

private:
    void close(std::uint64_t bytesWritten);

    RecordCounts& counts_;
    BackupContents contents_;
    bool open_ = false;
    std::uint64_t openedAt_ = 0;
    std::uint64_t pendingIndexes_ = 0;
};
