#pragma once

#include "workflow/BackupRequest.h"
#include "workflow/OperationObserver.h"
#include "workflow/progress/BackupSizeMemory.h"
#include "workflow/progress/ProgressTracker.h"
#include "workflow/progress/RestoreProgress.h"
#include "workflow/storage/BackupContents.h"

#include <cstdint>
#include <optional>
#include <string>

// The progress of a backup, told to its observer: the bytes the server has
// written against the size the backup is expected to reach (the last
// backup of the same database, else a share of the database's pages, asked
// once the server has started), then,
// when it is verified, the unpacking and the verifying restore, read from
// its output against what the backup turned out to hold.
class BackupPhases {
public:
    BackupPhases(const BackupRequest& request, OperationObserver& observer);

    void written(std::uint64_t bytes);
    // The server's backup is complete: its size is remembered for the next.
    void backupDone(const BackupContents& contents);
    void verificationLine(const std::string& line);
    void finish() { tracker_.finish(); }

private:
    enum Phase : std::size_t { Start, Backup, Unpack, Verification };

    void expect(const BackupSizeMemory::Size& size);

    const BackupRequest& request_;
    ProgressTracker tracker_;
    std::optional<std::uint64_t> expected_;
    // Whether the database's pages were asked for already.
    bool asked_ = false;
    std::optional<RestoreProgress> verification_;
};
