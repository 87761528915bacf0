#pragma once

#include "workflow/OperationObserver.h"
#include "workflow/RestoreRequest.h"
#include "workflow/progress/ProgressTracker.h"
#include "workflow/progress/RestoreProgress.h"
#include "workflow/storage/BackupContents.h"

#include <cstdint>
#include <optional>
#include <string>

// The progress of a restore, told to its observer: the source unpacked into
// the working file, the safety copy of the database it replaces (bytes
// written against that database's last backup size), then the server's
// restore, read from its output against what the source holds. Only a .gbz
// written by this program says what it holds; any other source (and any
// pipe, whose end cannot be read first) leaves the progress indeterminate.
class RestorePhases {
public:
    // `contents`: what the source holds, when it says.
    RestorePhases(const RestoreRequest& request, OperationObserver& observer,
                  std::optional<BackupContents> contents);

    void prepared();
    void copyWritten(std::uint64_t bytes);
    // The safety copy is over: taken, or there was nothing to copy (or it was
    // let go), which weighs nothing then.
    void copyDone();
    void copySkipped();
    void restoreLine(const std::string& line);
    // The restore went through: the database now holds the source.
    void finish();

private:
    enum Phase : std::size_t { Prepare, SafetyCopy, Restore };

    const RestoreRequest& request_;
    ProgressTracker tracker_;
    std::optional<BackupContents> contents_;
    std::optional<RestoreProgress> restore_;
    std::uint64_t copyExpected_ = 0;
};
