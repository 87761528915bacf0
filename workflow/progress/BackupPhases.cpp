#include "workflow/progress/BackupPhases.h"

#include "firebird/DatabaseSize.h"
#include "workflow/progress/BackupSizeMemory.h"
#include "workflow/progress/ProgressCosts.h"

namespace {

// When a database has not been backed up here yet, its backup is expected
// to be this share of its pages: free space, index pages and page headers
// stay out of a backup (bench/progress/README.md).
constexpr double backupShareOfDatabase = 0.6;
// Lines of a verbose restore for a database whose output is not known yet.
constexpr std::uint64_t typicalLines = 200;

// The database is asked only once the server has started the backup: an
// attachment to a server that does not answer would wait minutes, and no
// one could stop it.
std::optional<BackupSizeMemory::Size> sizeFromPages(const BackupRequest& request) {
    const auto database = DatabaseSize::bytes(request.login, request.database);
    if (!database)
        return std::nullopt;
    return BackupSizeMemory::Size{
        static_cast<std::uint64_t>(static_cast<double>(*database) * backupShareOfDatabase),
        typicalLines};
}

} // namespace

BackupPhases::BackupPhases(const BackupRequest& request, OperationObserver& observer)
    : request_(request),
      tracker_([&observer](const OperationProgress& progress) { observer.progressed(progress); }) {
    const auto known = BackupSizeMemory::recall(request.login.server, request.database);
    std::vector<double> costs{ProgressCosts::backupStart, -1};
    if (request.verify)
        costs.insert(costs.end(), {-1, -1});
    tracker_.plan(costs);
    if (known)
        expect(*known);
}

void BackupPhases::expect(const BackupSizeMemory::Size& size) {
    expected_ = size.bytes;
    const auto bytes = static_cast<double>(size.bytes);
    tracker_.setCost(Backup, bytes * ProgressCosts::backupPerByte);
    if (!request_.verify)
        return;
    tracker_.setCost(Unpack, bytes * ProgressCosts::unpackPerByte);
    tracker_.setCost(Verification, RestoreProgress::estimate(size.lines, size.bytes));
}

void BackupPhases::written(std::uint64_t bytes) {
    if (!expected_ && !asked_) {
        asked_ = true;
        if (const auto size = sizeFromPages(request_))
            expect(*size);
    }
    if (expected_ && *expected_ > 0)
        tracker_.report(Backup, static_cast<double>(bytes) / static_cast<double>(*expected_));
}

void BackupPhases::backupDone(const BackupContents& contents) {
    BackupSizeMemory::remember(request_.login.server, request_.database,
                               {contents.backupBytes, contents.lines});
    if (!request_.verify)
        return;
    // The size is known now: the phases after it can be weighed for sure.
    expect({contents.backupBytes, contents.lines});
    verification_.emplace(contents);
    tracker_.setCost(Verification, verification_->cost());
    tracker_.report(Unpack, 0);
}

void BackupPhases::verificationLine(const std::string& line) {
    if (verification_)
        tracker_.report(Verification, verification_->read(line));
}
