#include "BackupPhases.h"

#include "BackupSizeMemory.h"
#include "DatabaseSize.h"
#include "ProgressCosts.h"

namespace {

// When a database has not been backed up here yet, its backup is expected
// to be this share of its pages: free space, index pages and page headers
// stay out of a backup (bench/progress/README.md).
constexpr double backupShareOfDatabase = 0.6;
// Lines of a verbose restore for a database whose output is not known yet.
constexpr std::uint64_t typicalLines = 200;

std::optional<BackupSizeMemory::Size> expectedSize(const BackupRequest& request) {
    if (const auto known = BackupSizeMemory::recall(request.login.server, request.database))
        return known;
    if (const auto database = DatabaseSize::bytes(request.login, request.database))
        return BackupSizeMemory::Size{
            static_cast<std::uint64_t>(static_cast<double>(*database) * backupShareOfDatabase),
            typicalLines};
    return std::nullopt;
}

} // namespace

BackupPhases::BackupPhases(const BackupRequest& request, OperationObserver& observer)
    : request_(request),
      tracker_([&observer](const OperationProgress& progress) { observer.progressed(progress); }) {
    const auto size = expectedSize(request);
    if (size)
        expected_ = size->bytes;
    const double bytes = size ? static_cast<double>(size->bytes) : -1;
    std::vector<double> costs{ProgressCosts::backupStart, bytes * ProgressCosts::backupPerByte};
    if (request.verify) {
        costs.push_back(bytes * ProgressCosts::unpackPerByte);
        costs.push_back(size ? RestoreProgress::estimate(size->lines, size->bytes) : -1);
    }
    tracker_.plan(costs);
}

void BackupPhases::written(std::uint64_t bytes) {
    if (expected_ && *expected_ > 0)
        tracker_.report(Backup, static_cast<double>(bytes) / static_cast<double>(*expected_));
}

void BackupPhases::backupDone(const BackupContents& contents) {
    BackupSizeMemory::remember(request_.login.server, request_.database,
                               {contents.backupBytes, contents.lines});
    if (!request_.verify)
        return;
    // The size is known now: the phases after it can be weighed for sure.
    const double bytes = static_cast<double>(contents.backupBytes);
    tracker_.setCost(Backup, bytes * ProgressCosts::backupPerByte);
    tracker_.setCost(Unpack, bytes * ProgressCosts::unpackPerByte);
    verification_.emplace(contents);
    tracker_.setCost(Verification, verification_->cost());
    tracker_.report(Unpack, 0);
}

void BackupPhases::verificationLine(const std::string& line) {
    if (verification_)
        tracker_.report(Verification, verification_->read(line));
}
