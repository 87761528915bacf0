/*
 * Keeps in one text file the last size noted for each pair of server and database. Nothing is
 * cached between calls: recall() reads the file again, and remember() reads it, sets one entry and
 * rewrites the whole. The pair joined by a tab is both the map's key and the end of a line.
 */
#include "BackupSizeMemory.h"

#include "FonctionsUtiles.h"

#include <QSaveFile>

#include <fstream>
#include <map>
#include <sstream>

namespace {

// One line per database: "<bytes> <lines> <server>\t<database>".
using Sizes = std::map<std::string, BackupSizeMemory::Size>;

std::string memoryPath() {
    return GetWorkFilePath("backup-sizes.txt", "", true);
}

std::string key(const std::string& server, const std::string& database) {
    return server + '\t' + database;
}

// A file that cannot be opened gives an empty map, so a first run has nothing to recall. If two
// lines name the same pair, the later one wins.
Sizes load() {
    Sizes sizes;
    std::ifstream in(memoryPath());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        BackupSizeMemory::Size size;
        std::string name;
        // The single space is taken by get(), so the name keeps its own spaces: "1200 34
        // srv<tab>/my base.fdb" gives 1200 bytes, 34 lines and the rest as the key. A line that
        // does not fit is skipped.
        if (fields >> size.bytes >> size.lines && fields.get() == ' ' &&
            std::getline(fields, name) && name.find('\t') != std::string::npos)
            sizes[name] = size;
    }
    return sizes;
}

} // namespace

std::optional<BackupSizeMemory::Size> BackupSizeMemory::recall(const std::string& server,
                                                               const std::string& database) {
    const Sizes sizes = load();
    const auto found = sizes.find(key(server, database));
    if (found == sizes.end())
        return std::nullopt;
    return found->second;
}

void BackupSizeMemory::remember(const std::string& server, const std::string& database,
                                Size size) noexcept {
    // A path holding a line break would break the file's lines.
    if (server.find_first_of("\t\n") != std::string::npos ||
        database.find_first_of("\t\n") != std::string::npos)
        return;
    try {
        Sizes sizes = load();
        sizes[key(server, database)] = size;
        std::ostringstream text;
        for (const auto& [name, remembered] : sizes)
            text << remembered.bytes << ' ' << remembered.lines << ' ' << name << '\n';
        // Written whole or not at all, whatever stops the program.
        QSaveFile file(QString::fromStdString(memoryPath()));
        // A failure here is silent, as are exceptions below: the size is simply not remembered.
        if (!file.open(QIODevice::WriteOnly))
            return;
        const std::string bytes = text.str();
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        file.commit();
    } catch (...) {
    }
}
