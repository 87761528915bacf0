#include "SafetyCopy.h"

#include "ConnectionFailure.h"
#include "EIBInterBaseError.h"
#include "FonctionsUtiles.h"
#include "RecordCounts.h"
#include "SafetyCopyImpossible.h"
#include "ServerBackup.h"
#include "WorkFile.h"

#include <QDateTime>

#include <ibase.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kKept = 3;

std::string fileNameOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Two databases of one file name in different folders keep apart.
std::string pathKey(const std::string& database) {
    std::uint32_t hash = 2166136261u;
    for (const unsigned char c : database)
        hash = (hash ^ c) * 16777619u;
    char text[9];
    std::snprintf(text, sizeof text, "%08x", hash);
    return text;
}

std::string prefixOf(const std::string& database) {
    return fileNameOf(database) + "." + pathKey(database) + ".";
}

// The copies of `database`, oldest first: their names end in the time.
std::vector<fs::path> copiesOf(const std::string& database) {
    std::vector<fs::path> copies;
    std::error_code ignored;
    const std::string prefix = prefixOf(database);
    for (const auto& entry : fs::directory_iterator(SafetyCopy::Folder(), ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".gbz") == 0)
            copies.push_back(entry.path());
    }
    std::sort(copies.begin(), copies.end());
    return copies;
}

// The copy just taken is never among those deleted, whatever the clock did.
void keepNewest(const std::string& database, const std::string& taken) {
    std::vector<fs::path> copies = copiesOf(database);
    std::erase(copies, fs::path(taken));
    for (std::size_t i = 0; i + kKept < copies.size() + 1; ++i)
        WorkFile::removeQuietly(copies[i].string());
}

// The server's answer for a database path where there is no file.
bool isMissingDatabase(const EIBInterBaseError& error) {
    // The client library writes the system's text in the user's language.
    const std::string text = error.what();
    return error.code() == isc_io_error &&
           (text.find("No such file or directory") != std::string::npos ||
            text.find(std::strerror(ENOENT)) != std::string::npos);
}

} // namespace

std::string SafetyCopy::Folder() {
    return WorkFile::ownFolder("replaced");
}

std::optional<std::string> SafetyCopy::Take(const ServiceLogin& login, const std::string& database,
                                            const std::string& pipePath, FileTransport::Way way,
                                            OperationObserver& observer,
                                            const std::function<void(std::uint64_t)>& written) {
    const std::string copy =
        CombinePath(Folder(), prefixOf(database) +
                                  QDateTime::currentDateTimeUtc()
                                      .toString(QStringLiteral("yyyy-MM-dd_HHmmss-zzz"))
                                      .toStdString() +
                                  ".gbz");
    RecordCounts counts(RecordCounts::Output::Backup);
    // A pipe or a file left there by a killed run would take the place of
    // the pipe; whatever the copy leaves there goes too.
    WorkFile::removeQuietly(pipePath);
    const struct Removal {
        const std::string& path;
        ~Removal() { WorkFile::removeQuietly(path); }
    } removal{pipePath};
    try {
        if (way == FileTransport::Way::Streamed)
            ServerBackup::RunStreamed(login, database, copy, true, observer, written);
        else
            ServerBackup::Run(login, database, pipePath, copy, true, counts, observer, {}, written);
    } catch (const EIBInterBaseError& e) {
        if (isMissingDatabase(e)) {
            // Nothing to keep: no folder left for it either.
            std::error_code ignored;
            fs::remove(fs::path(copy).parent_path(), ignored);
            return std::nullopt;
        }
        if (IsConnectionFailure(e))
            throw;
        throw SafetyCopyImpossible(e.what());
    }
    keepNewest(database, copy);
    return copy;
}

std::optional<std::string> SafetyCopy::Latest(const std::string& database) {
    const std::vector<fs::path> copies = copiesOf(database);
    if (copies.empty())
        return std::nullopt;
    return copies.back().string();
}
