#include "firebird/ServiceParameterBlock.h"

#include "firebird/EIBClientError.h"

#include <ibase.h>

#include <algorithm>
#include <limits>

namespace {

constexpr size_t kBlockLimit = std::numeric_limits<unsigned short>::max();

[[noreturn]] void refuseLength(const char* what, size_t length, size_t limit) {
    throw EIBClientError("Texte trop long pour " + std::string(what) + " : " +
                         std::to_string(length) + " octets, " + std::to_string(limit) + " au plus");
}

bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

} // namespace

std::uint32_t ServiceParameterBlock::restoreOptions(bool noIndex) {
    std::uint32_t options = kReplace | kCreateNewDb | kUseAllSpace;
    if (noIndex)
        options |= kDeactivateIndexes | kNoValidityCheck;
    return options;
}

std::uint32_t ServiceParameterBlock::restorePageSize(std::optional<std::uint32_t> backupPageSize) {
    return std::max(kRestorePageSize, backupPageSize.value_or(kRestorePageSize));
}

std::vector<char> ServiceParameterBlock::attach(const std::string& user,
                                                const std::string& password) {
    ServiceParameterBlock block(isc_spb_version);
    block.addTag(isc_spb_current_version);
    block.addShortString(isc_spb_user_name, user, "le nom d'utilisateur");
    block.addShortString(isc_spb_password, password, "le mot de passe");
    return block.finish();
}

std::vector<char> ServiceParameterBlock::backupRequest(const std::string& database,
                                                       const std::string& backupFile) {
    ServiceParameterBlock block(isc_action_svc_backup);
    block.addString(isc_spb_dbname, database, "le chemin de la base");
    block.addInteger(isc_spb_options, kBackupOptions);
    block.addTag(isc_spb_verbose);
    block.addString(isc_spb_bkp_file, backupFile, "le fichier de sauvegarde");
    return block.finish();
}

std::vector<char> ServiceParameterBlock::headerRequest(const std::string& database) {
    ServiceParameterBlock block(isc_action_svc_db_stats);
    block.addString(isc_spb_dbname, database, "le chemin de la base");
    block.addInteger(isc_spb_options, isc_spb_sts_hdr_pages);
    return block.finish();
}

std::vector<char> ServiceParameterBlock::onlineRequest(const std::string& database) {
    ServiceParameterBlock block(isc_action_svc_properties);
    block.addString(isc_spb_dbname, database, "le chemin de la base");
    block.addInteger(isc_spb_options, isc_spb_prp_db_online);
    return block.finish();
}

std::vector<char> ServiceParameterBlock::streamedBackupRequest(const std::string& database) {
    ServiceParameterBlock block(isc_action_svc_backup);
    block.addString(isc_spb_dbname, database, "le chemin de la base");
    block.addInteger(isc_spb_options, kBackupOptions);
    block.addString(isc_spb_bkp_file, "stdout", "le fichier de sauvegarde");
    return block.finish();
}

std::vector<char> ServiceParameterBlock::restoreRequest(const std::string& backupFile,
                                                        const std::string& database, bool noIndex,
                                                        std::uint32_t pageSize) {
    ServiceParameterBlock block(isc_action_svc_restore);
    block.addInteger(isc_spb_options, restoreOptions(noIndex));
    block.addTag(isc_spb_verbose);
    block.addInteger(isc_spb_res_page_size, pageSize);
    block.addInteger(isc_spb_res_buffers, kRestoreBuffers);
    block.addString(isc_spb_bkp_file, backupFile, "le fichier de sauvegarde");
    if (!isBlank(database))
        block.addString(isc_spb_dbname, database, "le chemin de la base");
    return block.finish();
}

std::vector<char> ServiceParameterBlock::pageBackupRequest(const std::string& database,
                                                           const std::string& backupFile,
                                                           std::uint32_t level) {
    ServiceParameterBlock block(isc_action_svc_nbak);
    block.addString(isc_spb_dbname, database, "le chemin de la base");
    block.addInteger(isc_spb_nbk_level, level);
    block.addString(isc_spb_nbk_file, backupFile, "le fichier de sauvegarde");
    block.addInteger(isc_spb_options, isc_spb_nbk_no_triggers);
    return block.finish();
}

std::vector<char>
ServiceParameterBlock::pageRestoreRequest(const std::vector<std::string>& backupFiles,
                                          const std::string& database) {
    ServiceParameterBlock block(isc_action_svc_nrest);
    block.addString(isc_spb_dbname, database, "le chemin de la base");
    for (const std::string& file : backupFiles)
        block.addString(isc_spb_nbk_file, file, "le fichier de sauvegarde");
    return block.finish();
}

std::vector<char> ServiceParameterBlock::validationRequest(const std::string& database) {
    ServiceParameterBlock block(isc_action_svc_validate);
    block.addString(isc_spb_dbname, database, "le chemin de la base");
    return block.finish();
}

void ServiceParameterBlock::addShortString(char tag, const std::string& text, const char* what) {
    if (text.size() > 255)
        refuseLength(what, text.size(), 255);
    bytes_.push_back(tag);
    bytes_.push_back(static_cast<char>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
}

void ServiceParameterBlock::addString(char tag, const std::string& text, const char* what) {
    if (text.size() > kBlockLimit)
        refuseLength(what, text.size(), kBlockLimit);
    bytes_.push_back(tag);
    bytes_.push_back(static_cast<char>(text.size() & 0xFF));
    bytes_.push_back(static_cast<char>((text.size() >> 8) & 0xFF));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
}

void ServiceParameterBlock::addInteger(char tag, std::uint32_t value) {
    bytes_.push_back(tag);
    for (int shift = 0; shift < 32; shift += 8)
        bytes_.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::vector<char> ServiceParameterBlock::finish() {
    // The whole block travels with a two-byte length too.
    if (bytes_.size() > kBlockLimit)
        refuseLength("la requête au serveur", bytes_.size(), kBlockLimit);
    return std::move(bytes_);
}
