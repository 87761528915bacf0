#pragma once

#include "firebird/LengthRefused.h"

#include <ibase.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The service parameter blocks sent to the server's service manager, byte
// for byte as the server expects them. A text that does not fit its length
// field, or a block too long in all, is refused with LengthRefused rather
// than cut.
class ServiceParameterBlock {
public:
    // Restore flags of the service API.
    static constexpr std::uint32_t kDeactivateIndexes = isc_spb_res_deactivate_idx;
    static constexpr std::uint32_t kNoValidityCheck = isc_spb_res_no_validity;
    static constexpr std::uint32_t kReplace = isc_spb_res_replace;
    static constexpr std::uint32_t kCreateNewDb = isc_spb_res_create;
    static constexpr std::uint32_t kUseAllSpace = isc_spb_res_use_all_space;

    static constexpr std::uint32_t kBackupOptions =
        isc_spb_bkp_ignore_limbo | isc_spb_bkp_no_garbage_collect | isc_spb_bkp_non_transportable;

    // The page size of every restore, unless the backup's own is larger.
    static constexpr std::uint32_t kRestorePageSize = 4096;
    static constexpr std::uint32_t kRestoreBuffers = 3000;

    static std::uint32_t restoreOptions(bool noIndex);
    // kRestorePageSize, or the backup's page size when that is larger: the
    // server refuses index keys that do not fit the pages of the restore.
    static std::uint32_t restorePageSize(std::optional<std::uint32_t> backupPageSize);

    // Attach block: version, user name and password with one-byte lengths.
    static std::vector<char> attach(const std::string& user, const std::string& password);
    static std::vector<char> backupRequest(const std::string& database,
                                           const std::string& backupFile);
    // A backup the server sends through the service's output, to be read with
    // isc_info_svc_to_eof. Without verbose: the server refuses it with "stdout".
    static std::vector<char> streamedBackupRequest(const std::string& database);
    // The database item is left out when `database` is empty or blank.
    // The database's header page, as gstat -h shows it.
    static std::vector<char> headerRequest(const std::string& database);
    // Brings a database that is shut down back online (gfix -online).
    static std::vector<char> onlineRequest(const std::string& database);
    static std::vector<char> restoreRequest(const std::string& backupFile,
                                            const std::string& database, bool noIndex,
                                            std::uint32_t pageSize = kRestorePageSize);
    // The page-level backup of `level` (nbackup -B) into `backupFile`, a file
    // on the server's side, without the database's ON CONNECT triggers.
    static std::vector<char> pageBackupRequest(const std::string& database,
                                               const std::string& backupFile, std::uint32_t level);
    // A new database at `database` from a chain of page-level backups, level
    // 0 first (nbackup -R).
    static std::vector<char> pageRestoreRequest(const std::vector<std::string>& backupFiles,
                                                const std::string& database);
    // The server's online validation of a database's tables and indexes,
    // which mends nothing and reports each fault as an output line.
    static std::vector<char> validationRequest(const std::string& database);

private:
    explicit ServiceParameterBlock(char first) : bytes_{first} {}

    void addShortString(char tag, const std::string& text, LengthRefused::Item item);
    void addString(char tag, const std::string& text, LengthRefused::Item item);
    void addInteger(char tag, std::uint32_t value);
    void addTag(char tag) { bytes_.push_back(tag); }
    std::vector<char> finish();

    std::vector<char> bytes_;
};
