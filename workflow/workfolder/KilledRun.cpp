#include "workflow/workfolder/KilledRun.h"

#include "firebird/DatabaseDrop.h"
#include "firebird/EIBInterBaseError.h"
#include "workflow/workfolder/OperationRecord.h"
#include "workflow/workfolder/WorkFile.h"
#include "workflow/workfolder/WorkFileLock.h"

#include <ibase.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using Contents = OperationRecord::Contents;

const std::string leftBy = ", laissé par l'opération interrompue";
// A server that does not answer holds the start of the next run no longer.
constexpr int dropTimeoutSeconds = 3;

bool exists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

// What the killed operation may have left broken.
std::string verdict(const Contents& record, const KilledRun::UndoNamed& undoNamed) {
    if (record.operation != "restore")
        return "La sauvegarde de " + record.database + " a été interrompue avant sa fin";
    if (!record.replacing)
        return "La restauration de " + record.database +
               " a été interrompue avant de remplacer la base : celle-ci n'a pas changé";
    const std::string cut = "La restauration de " + record.database +
                            " a été interrompue avant sa fin : la base " + record.database +
                            " est peut-être incomplète";
    if (record.safetyCopy.empty() || !exists(record.safetyCopy))
        return cut + ", et il n'y a pas de copie de la base d'avant : restaurez-la de nouveau";
    return cut + ". " + undoNamed(record.server, record.database) +
           " remet la base d'avant, dont la copie est " + record.safetyCopy;
}

void removeFile(const std::string& path, const KilledRun::Say& say) {
    if (!exists(path))
        return;
    std::error_code error;
    fs::remove(path, error);
    if (error)
        say("Impossible de supprimer " + path + leftBy + " : " + error.message());
    else
        say("Fichier laissé par l'opération interrompue supprimé : " + path);
}

// The scratch files (ScratchFile) of the killed process in `folder`.
void removeScratchFiles(const std::string& folder, long long pid, const KilledRun::Say& say) {
    const std::string mark = ".saverestore-" + std::to_string(pid) + "-";
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 1 && name.front() == '.' && name.find(mark) != std::string::npos &&
            name.ends_with(".tmp") && entry.is_regular_file(ignored))
            removeFile(entry.path().string(), say);
    }
}

// A scratch database goes through the server, which may still hold it; one
// the server cannot drop that is a file of this machine is removed.
void dropLeftover(const ServiceLogin& login, const std::string& path, const KilledRun::Say& say) {
    try {
        dropDatabase(login, path, dropTimeoutSeconds);
        say("Base d'essai laissée par l'opération interrompue supprimée : " + path);
    } catch (const EIBInterBaseError& e) {
        // No file there: nothing was left.
        if (e.code() == isc_io_error && !exists(path))
            return;
        if (exists(path))
            removeFile(path, say);
        else
            say("Impossible de supprimer " + path + leftBy + " : " + e.what());
    } catch (const std::exception& e) {
        if (exists(path))
            removeFile(path, say);
        else
            say("Impossible de supprimer " + path + leftBy + " : " + e.what());
    }
}

// A working folder without locks lets two runs in at once: the record of
// one still at work is not a killed run's.
bool isAlive(long long pid) {
    if (pid <= 0 || pid == ::getpid())
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

} // namespace

void KilledRun::tidyUp(const ServiceLogin& login, const Say& say,
                       const UndoNamed& undoNamed) noexcept {
    try {
        const std::optional<Contents> record = OperationRecord::find();
        if (record && isAlive(record->pid))
            return;
        if (record) {
            say(verdict(*record, undoNamed));
            const ServiceLogin server{record->server, login.user, login.password};
            for (const std::string& database : record->databases)
                dropLeftover(server, database, say);
            for (const std::string& file : record->files)
                removeFile(file, say);
            for (const std::string& folder : record->scratchFolders)
                removeScratchFiles(folder, record->pid, say);
        }
    } catch (const std::exception&) {
        // What could not be tidied stays; the operation runs all the same.
    }
    OperationRecord::remove();
}

void KilledRun::tidyUpAtStart(const ServiceLogin& login, const Say& say,
                              const UndoNamed& undoNamed) noexcept {
    try {
        const WorkFileLock lock(WorkFile::path());
        tidyUp(login, say, undoNamed);
    } catch (const std::exception&) {
        // Another run holds the working folder: the record is its own.
    }
}
