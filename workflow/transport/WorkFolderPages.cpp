#include "workflow/transport/WorkFolderPages.h"

#include "exceptions/Exception.h"
#include "files/FileRemoval.h"
#include "firebird/DatabaseBackupState.h"
#include "firebird/DatabaseDrop.h"
#include "firebird/DatabaseValidation.h"
#include "firebird/EIBClientError.h"
#include "firebird/EIBInterBaseError.h"
#include "firebird/PageBackupHeader.h"
#include "firebird/PageBackupService.h"
#include "firebird/ServerAnswer.h"
#include "firebird/ServerVersion.h"
#include "workflow/storage/NbzFormat.h"
#include "workflow/storage/PageChain.h"
#include "workflow/transport/ServerFile.h"

#include <ibase.h>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <utility>

namespace {

// A name the server is never handed while a file is there: Firebird 3.0.11
// stops answering after a page-level backup fails on its file.
void clearForServer(const std::string& file) {
    FileRemoval::removeQuietly(file);
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(file, error)))
        throw Exception("Le fichier " + file +
                        " est encore là et ne peut pas être supprimé : le serveur ne doit pas "
                        "écrire une sauvegarde page par page sur un fichier existant");
}

std::int64_t secondsSinceEpoch() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The file unpacked must be the one its facts describe: the server's
// restore would otherwise fail half way, over a database already dropped.
void refuseUnlike(const std::string& file, const std::string& name, const PageBackupFacts& facts) {
    const std::optional<PageBackupHeader> header =
        PageBackupHeader::readFile(file, PageBackupHeader::guidFormOf(facts.serverVersion));
    if (!header || header->level != facts.level || header->guid != facts.guid ||
        header->previousGuid != facts.previousGuid)
        throw Exception(name + " ne contient pas la sauvegarde de niveau " +
                        std::to_string(facts.level) +
                        " qu'il annonce : fichier endommagé ou remplacé, rien n'a été restauré");
}

// A database at `database` goes before the server makes one there from a
// chain; none there is no failure.
void dropIfThere(const ServiceLogin& login, const std::string& database) {
    try {
        dropDatabase(login, database, 10);
    } catch (const EIBInterBaseError& e) {
        if (e.code() != isc_io_error)
            throw;
    }
}

// Firebird 3.0.11 may stop answering after a page-level backup or restore
// fails: the user learns then that only a restart brings it back.
template <typename Call>
void sayWhenServerFallsSilent(const ServiceLogin& login, const Call& call) {
    const std::string silent = "\nLe serveur ne répond plus depuis cet échec : redémarrez-le";
    try {
        call();
    } catch (const EIBInterBaseError& e) {
        if (ServerAnswer::answers(login))
            throw;
        throw EIBInterBaseError(e.what() + silent, e.code());
    } catch (const EIBClientError& e) {
        if (ServerAnswer::answers(login))
            throw;
        throw EIBClientError(e.what() + silent);
    }
}

} // namespace

WorkFolderPages::WorkFolderPages(const ServiceLogin& login, const Transport& transport,
                                 std::string workFile)
    : login_(login), transport_(transport), workFile_(std::move(workFile)) {}

std::string WorkFolderPages::levelFile(const std::string& workFile, std::uint32_t level) {
    return (std::filesystem::path(workFile).parent_path() /
            ("_level" + std::to_string(level) + ".nbk"))
        .string();
}

std::string WorkFolderPages::chainFile(const std::string& workFile, std::size_t index) {
    return (std::filesystem::path(workFile).parent_path() /
            ("_chain" + std::to_string(index) + ".nbk"))
        .string();
}

PageBackupFacts WorkFolderPages::backUp(const BackupJob& job, const Transport::BackupHooks& hooks) {
    // The server fails on a database that another page-level backup holds,
    // and Firebird 3.0.11 stops answering then.
    if (DatabaseBackupState::read(login_, job.database).locked)
        throw Exception("La base " + job.database +
                        " est déjà en cours de sauvegarde page par page (nbackup) : réessayez "
                        "une fois celle-ci finie");
    const FileRemoval raw(levelFile(workFile_, job.level));
    clearForServer(raw.path());
    sayWhenServerFallsSilent(login_, [&] {
        PageBackupService::backUp(
            login_, {.database = job.database, .serverFile = raw.path(), .level = job.level},
            {.beforeFetch = [&](int fetchNumber) { hooks.observer.fetched(fetchNumber); },
             .whileConnecting = [&] { hooks.cancel.whileWaiting(); }});
    });
    if (hooks.whileOpen)
        hooks.whileOpen();
    const std::string serverVersion = ServerVersion::of(login_, job.database);
    const std::optional<PageBackupHeader> header =
        PageBackupHeader::readFile(raw.path(), PageBackupHeader::guidFormOf(serverVersion));
    if (!header || header->level != job.level)
        throw Exception("Le fichier " + raw.path() +
                        " écrit par le serveur n'est pas une sauvegarde page par page de niveau " +
                        std::to_string(job.level));
    const PageBackupFacts facts{.level = header->level,
                                .guid = header->guid,
                                .previousGuid = header->previousGuid,
                                .scn = header->scn,
                                .pageSize = header->pageSize,
                                .serverVersion = serverVersion,
                                .server = job.server,
                                .database = job.database,
                                .time = secondsSinceEpoch()};
    const auto rawSize = static_cast<std::uint64_t>(std::filesystem::file_size(raw.path()));
    ServerFile::store(
        raw.path(), job.target, FilteredStorage::Packing::Compressed,
        [&] { return job.storage.createPages(job.target, rawSize); }, NbzFormat::factsFrame(facts));
    if (hooks.written) {
        struct stat status {};
        if (::stat(job.target.c_str(), &status) == 0)
            hooks.written(static_cast<std::uint64_t>(status.st_size));
    }
    return facts;
}

std::string WorkFolderPages::serverVersion() {
    return ServerVersion::ofServer(login_);
}

StagedChain WorkFolderPages::stage(std::vector<ChainFile> chain,
                                   const Transport::StageHooks& hooks) {
    // Owned only once all of them are there: what a failed staging unpacked
    // stays in the working folder, as the working file does.
    std::vector<std::string> files;
    for (std::size_t index = 0; index < chain.size(); ++index) {
        const std::string file = chainFile(workFile_, index);
        ServerFile::unpack(*chain[index].source, file, transport_, hooks);
        chain[index].source.reset();
        refuseUnlike(file, chain[index].name, chain[index].facts);
        // A level 0 alone is restored by the server's fix-up of that state.
        if (index == 0 && chain.size() > 1 && !PageBackupHeader::clearBackupState(file))
            throw Exception("Impossible de préparer " + file + " pour la restauration");
        files.push_back(file);
    }
    return StagedChain(std::move(files));
}

void WorkFolderPages::restore(StagedChain chain, const std::string& database,
                              const Transport::RestoreHooks& hooks) {
    // The unpacked chain goes once the server has read it, whatever happened.
    const StagedChain unpacked = std::move(chain);
    dropIfThere(login_, database);
    try {
        sayWhenServerFallsSilent(login_, [&] {
            PageBackupService::restore(
                login_, {.serverFiles = unpacked.files(), .database = database}, hooks);
        });
    } catch (...) {
        // What the server made of the chain before it failed is no database.
        try {
            dropIfThere(login_, database);
        } catch (const std::exception&) {
        }
        throw;
    }
}

std::vector<std::string> WorkFolderPages::validationFaults(const std::string& database) {
    return DatabaseValidation::faults(login_, database);
}
