/*
 * Maps the steps of a restore onto the phases of a tracker that informs the observer. The calls
 * follow the work: prepared(), copyWritten() as the copy grows, copyDone() or copySkipped(),
 * restoreLine() for the output, then finish(). Without contents, the calls before finish() show
 * nothing.
 */
#include "workflow/progress/RestorePhases.h"

#include "workflow/progress/BackupSizeMemory.h"
#include "workflow/progress/ProgressCosts.h"

#include <utility>

// The request and the observer are kept by reference, so both must outlive this object.
RestorePhases::RestorePhases(const RestoreRequest& request, OperationObserver& observer,
                             std::optional<BackupContents> contents)
    : request_(request),
      tracker_([&observer](const OperationProgress& progress) { observer.progressed(progress); }),
      contents_(std::move(contents)) {
    if (!contents_) {
        tracker_.plan({-1});
        return;
    }
    restore_.emplace(*contents_, !request.noIndex);
    // The database replaced is most likely much like the one restored.
    const auto known = BackupSizeMemory::recall(request.login.server, request.database);
    copyExpected_ = known ? known->bytes : contents_->backupBytes;
    const auto bytes = static_cast<double>(contents_->backupBytes);
    tracker_.plan({bytes * ProgressCosts::unpackPerByte,
                   ProgressCosts::backupStart +
                       static_cast<double>(copyExpected_) * ProgressCosts::backupPerByte,
                   restore_->cost()});
}

void RestorePhases::prepared() {
    // Reporting a phase at 0 counts those before it as complete.
    tracker_.report(SafetyCopy, 0);
}

void RestorePhases::copyWritten(std::uint64_t bytes) {
    if (copyExpected_ > 0)
        tracker_.report(SafetyCopy,
                        static_cast<double>(bytes) / static_cast<double>(copyExpected_));
}

void RestorePhases::copyDone() {
    tracker_.report(Restore, 0);
}

void RestorePhases::copySkipped() {
    // The cost must go before the report: with costs 1, 5 and 4 the share becomes 1 / 5 = 0.2,
    // while the other order would give 6 / 10, which the tracker would never take back.
    tracker_.setCost(SafetyCopy, 0);
    copyDone();
}

void RestorePhases::restoreLine(const std::string& line) {
    if (restore_)
        tracker_.report(Restore, restore_->read(line));
}

void RestorePhases::finish() {
    if (contents_)
        BackupSizeMemory::remember(request_.login.server, request_.database,
                                   {contents_->backupBytes, contents_->lines});
    tracker_.finish();
}
