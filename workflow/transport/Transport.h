#pragma once

#include "backupzip/codec/BackupSink.h"
#include "firebird/ServiceConnection.h"
#include "firebird/ServiceHooks.h"
#include "workflow/Cancellation.h"
#include "workflow/OperationObserver.h"
#include "workflow/progress/RecordCounts.h"
#include "workflow/storage/BackupContents.h"
#include "workflow/storage/BackupSource.h"
#include "workflow/storage/FilteredStorage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class PageTransport;

// How a backup travels between the server and this program for one
// operation: through the working folder, which the server reads and writes
// itself, or over the service connection, for a server that cannot see that
// folder. TransportChoice picks one per operation; the steps of the
// operation only call what is here, and what pages() offers.
class Transport {
public:
    struct BackupJob {
        std::string database{};
        // Where the backup goes, created in `storage` (it appears under its
        // name once complete).
        const FilteredStorage& storage;
        std::string target{};
        FilteredStorage::Packing packing = FilteredStorage::Packing::Compressed;
        // The file of the working folder the server writes through, when it
        // writes one.
        std::string workFile{};
    };

    struct BackupHooks {
        // Hears each fetch.
        OperationObserver& observer;
        // May stop the backup, the target as it was.
        const Cancellation& cancel;
        // Once the server's output has ended, before the connection closes.
        std::function<void()> whileOpen{};
        // The bytes of the backup written so far.
        std::function<void(std::uint64_t)> written{};
    };

    struct BackupResult {
        BackupContents contents{};
        // The counts of the server's output; none when the server gave no
        // output lines.
        std::optional<RecordCounts> counts{};
    };

    struct StageHooks {
        // While a pipe waits for its writer; what it throws goes through.
        std::function<void()> whileWaiting{};
        // Hears what was done with the source, when anything is worth a
        // line of the log.
        std::function<void(const std::string&)> logLine{};
    };

    struct RestoreJob {
        std::string database{};
        bool noIndex = false;
        std::optional<std::uint32_t> pageSize{};
    };

    // What the server's side restores from is its own (`send` unused).
    using RestoreHooks = ServiceHooks;

    virtual ~Transport() = default;
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // The log line that says how the file travels; empty when nothing needs
    // saying.
    const std::string& announcement() const noexcept { return announcement_; }
    // Logs the announcement, when there is one.
    void announceTo(OperationObserver& observer) const;

    // The server's backup of `job.database` into `job.target`, which
    // changes only once the server has sent all of it. Throws what the
    // server or the target throws, OperationCancelled on a stop.
    virtual BackupResult backUp(const BackupJob& job, const BackupHooks& hooks) = 0;

    // The page-level backups of this way, where the server writes and reads
    // their files itself; none where it cannot (the service connection).
    virtual PageTransport* pages() { return nullptr; }
    // pages(), or Exception saying why page-level backups need a folder the
    // server shares with this program.
    PageTransport& pagesOrRefuse();

    struct Unreadable {
        std::string name{};
        // Whether it was being unpacked, or decrypted.
        bool compressed = false;
        bool encrypted = false;
    };
    // What the user reads when a backup cannot be read.
    virtual std::string sourceFailure(const Unreadable& source) const = 0;
    // The backup `name` of `storage`, open; throws Exception with
    // sourceFailure()'s text when it cannot be opened.
    std::unique_ptr<BackupSource> openSource(const FilteredStorage& storage,
                                             const std::string& name) const;
    // Hands the plain backup of `source` to the server's side for the next
    // restore(); returns the page size its start gives. Throws Exception
    // with sourceFailure()'s text, and what `whileWaiting` throws.
    virtual std::optional<std::uint32_t> stage(std::unique_ptr<BackupSource> source,
                                               const StageHooks& hooks) = 0;
    // The server's restore of what stage() handed over.
    virtual void restore(const RestoreJob& job, const RestoreHooks& hooks) = 0;

    // The scratch database a verification of a backup of `database`
    // restores into, and its removal, which never fails.
    virtual std::string scratchDatabase(const std::string& database) const = 0;
    virtual void dropScratch(const std::string& scratch) const noexcept = 0;

protected:
    explicit Transport(std::string announcement = {}) : announcement_(std::move(announcement)) {}

private:
    std::string announcement_;
};
