#include "workflow/safety/SafetyCopy.h"

#include "files/FileRemoval.h"
#include "firebird/ConnectionFailure.h"
#include "firebird/EIBInterBaseError.h"
#include "utils/FonctionsUtiles.h"
#include "workflow/safety/SafetyCopyImpossible.h"
#include "workflow/safety/SafetyCopyList.h"
#include "workflow/storage/FilteredStorage.h"
#include "workflow/storage/LocalStorage.h"
#include "workflow/storage/StorageChoice.h"
#include "workflow/transport/PageTransport.h"
#include "workflow/workfolder/RecordFile.h"
#include "workflow/workfolder/WorkFile.h"

#include <QDateTime>

#include <ibase.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The server's answer for a database path where there is no file.
bool isMissingDatabase(const EIBInterBaseError& error) {
    // The client library writes the system's text in the user's language.
    const std::string text = error.what();
    return error.code() == isc_io_error &&
           (text.find("No such file or directory") != std::string::npos ||
            text.find(std::strerror(ENOENT)) != std::string::npos);
}

std::string fileNameOf(const std::string& path) {
    return fs::path(path).filename().string();
}

// A copy without its record would never be put back by an undo: it goes too.
void writeRecord(const std::string& copy, const SafetyCopy::Taking& taking) {
    QJsonObject record;
    RecordFile::writePlace(record, taking.place);
    RecordFile::setText(record, "content",
                        taking.content.empty() ? "copie:" + fileNameOf(copy) : taking.content);
    try {
        RecordFile::write(SafetyCopyList::recordPath(copy), record);
    } catch (const std::system_error& e) {
        FileRemoval::removeQuietly(copy);
        throw SafetyCopyImpossible("la fiche de la copie de sécurité ne peut pas être écrite (" +
                                   std::string(e.what()) + ")");
    }
}

// The backup as it is now (StorageChoice::versionKeyOf): another file at
// that path, or this one changed, gives another key; an object, a new one
// at each restore, so that no copy goes for it.
std::string fileKeyOf(const std::string& source) {
    return StorageChoice::versionKeyOf(source);
}

// A page-level level 0: a fraction of the time of a logical backup, where
// the server writes into the working folder.
void takePages(PageTransport& pages, const SafetyCopy::Taking& taking, const std::string& copy,
               const Transport::BackupHooks& hooks) {
    pages.backUp({.database = taking.place.database,
                  .storage = FilteredStorage(std::make_unique<LocalStorage>()),
                  .target = copy,
                  .level = 0,
                  .server = taking.place.server},
                 hooks);
}

} // namespace

// Only named here: a restore to a new path, or an undo with no copy, leaves
// no empty folder behind. Take makes it.
std::string SafetyCopy::folder() {
    return CombinePath(fs::path(WorkFile::path()).parent_path().string(), "replaced");
}

std::optional<std::string> SafetyCopy::take(Transport& transport, const Taking& taking,
                                            const Transport::BackupHooks& hooks) {
    PageTransport* const pages = transport.pages();
    const std::string copy = CombinePath(WorkFile::ownFolder("replaced"),
                                         taking.place.fileKey() + "." +
                                             QDateTime::currentDateTimeUtc()
                                                 .toString(QStringLiteral("yyyy-MM-dd_HHmmss-zzz"))
                                                 .toStdString() +
                                             (pages ? ".nbz" : ".gbz"));
    // Whatever the copy leaves in the working folder goes, however it ends.
    const FileRemoval passage(GetWorkFilePath("_safety.gbk", "", true));
    try {
        if (pages)
            takePages(*pages, taking, copy, hooks);
        else
            transport.backUp({.database = taking.place.database,
                              .storage = FilteredStorage(std::make_unique<LocalStorage>()),
                              .target = copy,
                              .workFile = passage.path()},
                             hooks);
    } catch (const EIBInterBaseError& e) {
        if (isMissingDatabase(e)) {
            // Nothing to keep: no folder left for it either.
            std::error_code ignored;
            fs::remove(fs::path(copy).parent_path(), ignored);
            return std::nullopt;
        }
        if (isConnectionFailure(e))
            throw;
        throw SafetyCopyImpossible(e.what());
    }
    writeRecord(copy, taking);
    return copy;
}

std::optional<std::string> SafetyCopy::forUndo(const DatabasePlace& place,
                                               const std::string& lastWritten) {
    const std::optional<SafetyCopyFile> copy = SafetyCopyList::forUndo(
        SafetyCopyList::of(SafetyCopyList::in(folder()), place), lastWritten);
    if (!copy)
        return std::nullopt;
    return copy->path;
}

bool SafetyCopy::othersOfPath(const DatabasePlace& place) {
    return SafetyCopyList::othersOfPath(SafetyCopyList::in(folder()), place);
}

bool SafetyCopy::hasCopiesOf(const DatabasePlace& place) {
    return !SafetyCopyList::of(SafetyCopyList::in(folder()), place).empty();
}

std::string SafetyCopy::contentOf(const std::string& source, Indexes indexes) {
    const std::string suffix = indexes == Indexes::Skipped ? "|sans-index" : "";
    for (const SafetyCopyFile& copy : SafetyCopyList::in(folder()))
        if (WorkFile::isSameFile(source, copy.path))
            return copy.content + suffix;
    return fileKeyOf(source) + suffix;
}
