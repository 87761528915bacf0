/*
 * Builds the byte blocks that attach to the service manager and start its services. Each request
 * function opens a block with its action byte, appends tagged items and ends with finish(), which
 * checks the total and gives the bytes away. The items come in three shapes: text with a one-byte
 * length, text with a two-byte length, and a four-byte integer without a length. Lengths count
 * bytes, so a UTF-8 letter may take more than one.
 */
#include "firebird/ServiceParameterBlock.h"

#include "firebird/LengthRefused.h"

#include <ibase.h>

#include <algorithm>
#include <limits>

namespace {

using Item = LengthRefused::Item;

constexpr size_t kBlockLimit = std::numeric_limits<unsigned short>::max();
constexpr size_t shortStringLimit = 255;

// The item names which text was too long, so that the error can tell the user what to shorten.
[[noreturn]] void refuseLength(Item item, size_t length, size_t limit) {
    throw LengthRefused({.item = item, .length = length, .limit = limit});
}

// True for an empty text too, as all_of finds nothing against it. Only spaces count: a tab makes
// the text not blank.
bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

} // namespace

// With noIndex the indexes stay inactive and the validity constraints are left out as well; the
// other three flags are set in both cases.
std::uint32_t ServiceParameterBlock::restoreOptions(bool noIndex) {
    std::uint32_t options = kReplace | kCreateNewDb | kUseAllSpace;
    if (noIndex)
        options |= kDeactivateIndexes | kNoValidityCheck;
    return options;
}

// A backup with pages of 8192 gives 8192; one with 1024, or with an unknown page size, gives 4096.
std::uint32_t ServiceParameterBlock::restorePageSize(std::optional<std::uint32_t> backupPageSize) {
    return std::max(kRestorePageSize, backupPageSize.value_or(kRestorePageSize));
}

// The two version bytes must lead the block. The login texts use the short form, so each may have
// at most 255 bytes.
std::vector<char> ServiceParameterBlock::attach(const std::string& user,
                                                const std::string& password) {
    ServiceParameterBlock block(isc_spb_version);
    block.addTag(isc_spb_current_version);
    block.addShortString(isc_spb_user_name, user, Item::UserName);
    block.addShortString(isc_spb_password, password, Item::Password);
    return block.finish();
}

std::vector<char> ServiceParameterBlock::backupRequest(const std::string& database,
                                                       const std::string& backupFile) {
    ServiceParameterBlock block(isc_action_svc_backup);
    block.addString(isc_spb_dbname, database, Item::DatabasePath);
    block.addInteger(isc_spb_options, kBackupOptions);
    // Makes the service report its progress as output lines, which ServiceConnection::drainOutput
    // can then fetch.
    block.addTag(isc_spb_verbose);
    block.addString(isc_spb_bkp_file, backupFile, Item::BackupFile);
    return block.finish();
}

std::vector<char> ServiceParameterBlock::headerRequest(const std::string& database) {
    ServiceParameterBlock block(isc_action_svc_db_stats);
    block.addString(isc_spb_dbname, database, Item::DatabasePath);
    // Limits the statistics to the header page; the tables and indexes are not analysed.
    block.addInteger(isc_spb_options, isc_spb_sts_hdr_pages);
    return block.finish();
}

std::vector<char> ServiceParameterBlock::onlineRequest(const std::string& database) {
    ServiceParameterBlock block(isc_action_svc_properties);
    block.addString(isc_spb_dbname, database, Item::DatabasePath);
    block.addInteger(isc_spb_options, isc_spb_prp_db_online);
    return block.finish();
}

// Takes the same options as backupRequest. The output carries the backup itself, so it is to be
// read with ServiceConnection::drainData and not line by line.
std::vector<char> ServiceParameterBlock::streamedBackupRequest(const std::string& database) {
    ServiceParameterBlock block(isc_action_svc_backup);
    block.addString(isc_spb_dbname, database, Item::DatabasePath);
    block.addInteger(isc_spb_options, kBackupOptions);
    block.addString(isc_spb_bkp_file, "stdout", Item::BackupFile);
    return block.finish();
}

// Takes pageSize as given and does not raise it: a caller that knows the backup's page size passes
// it through restorePageSize first.
std::vector<char> ServiceParameterBlock::restoreRequest(const std::string& backupFile,
                                                        const std::string& database, bool noIndex,
                                                        std::uint32_t pageSize) {
    ServiceParameterBlock block(isc_action_svc_restore);
    block.addInteger(isc_spb_options, restoreOptions(noIndex));
    block.addTag(isc_spb_verbose);
    block.addInteger(isc_spb_res_page_size, pageSize);
    block.addInteger(isc_spb_res_buffers, kRestoreBuffers);
    block.addString(isc_spb_bkp_file, backupFile, Item::BackupFile);
    if (!isBlank(database))
        block.addString(isc_spb_dbname, database, Item::DatabasePath);
    return block.finish();
}

std::vector<char> ServiceParameterBlock::pageBackupRequest(const std::string& database,
                                                           const std::string& backupFile,
                                                           std::uint32_t level) {
    ServiceParameterBlock block(isc_action_svc_nbak);
    block.addString(isc_spb_dbname, database, Item::DatabasePath);
    block.addInteger(isc_spb_nbk_level, level);
    block.addString(isc_spb_nbk_file, backupFile, Item::BackupFile);
    // The option is a flag inside isc_spb_options, not a tag of its own.
    block.addInteger(isc_spb_options, isc_spb_nbk_no_triggers);
    return block.finish();
}

std::vector<char>
ServiceParameterBlock::pageRestoreRequest(const std::vector<std::string>& backupFiles,
                                          const std::string& database) {
    ServiceParameterBlock block(isc_action_svc_nrest);
    block.addString(isc_spb_dbname, database, Item::DatabasePath);
    // The files go in as repeated items in the order given, so the caller must put level 0 first
    // and each higher level after it.
    for (const std::string& file : backupFiles)
        block.addString(isc_spb_nbk_file, file, Item::BackupFile);
    return block.finish();
}

std::vector<char> ServiceParameterBlock::validationRequest(const std::string& database) {
    ServiceParameterBlock block(isc_action_svc_validate);
    block.addString(isc_spb_dbname, database, Item::DatabasePath);
    return block.finish();
}

void ServiceParameterBlock::addShortString(char tag, const std::string& text, Item item) {
    if (text.size() > shortStringLimit)
        refuseLength(item, text.size(), shortStringLimit);
    bytes_.push_back(tag);
    // A length of 255 is stored as the byte 0xFF whatever the sign of char.
    bytes_.push_back(static_cast<char>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
}

// Puts the low byte of the length first: 300 is 0x012C and goes out as 2C 01. A text of exactly
// 65535 bytes passes here, but finish() then refuses the block, which its tag and length bytes
// push over the limit.
void ServiceParameterBlock::addString(char tag, const std::string& text, Item item) {
    if (text.size() > kBlockLimit)
        refuseLength(item, text.size(), kBlockLimit);
    bytes_.push_back(tag);
    bytes_.push_back(static_cast<char>(text.size() & 0xFF));
    bytes_.push_back(static_cast<char>((text.size() >> 8) & 0xFF));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
}

// Writes four bytes, lowest first, whatever the value: 4096 goes out as 00 10 00 00.
void ServiceParameterBlock::addInteger(char tag, std::uint32_t value) {
    bytes_.push_back(tag);
    for (int shift = 0; shift < 32; shift += 8)
        bytes_.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Must be the last call on a block, as it moves the bytes out.
std::vector<char> ServiceParameterBlock::finish() {
    // The whole block travels with a two-byte length too.
    if (bytes_.size() > kBlockLimit)
        refuseLength(Item::Request, bytes_.size(), kBlockLimit);
    // A member is not moved on return by itself; without std::move the block would be copied.
    return std::move(bytes_);
}
