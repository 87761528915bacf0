#include "workflow/progress/BackupSizeMemory.h"

#include "files/ScratchFile.h"
#include "utils/FonctionsUtiles.h"
#include "workflow/workfolder/WorkFile.h"

#include <map>
#include <sstream>

namespace {

// One line per database: "<bytes> <lines> <server>\t<database>".
using Sizes = std::map<std::string, BackupSizeMemory::Size>;

// Far more than the lines of every database a user backs up.
constexpr std::size_t maxBytes = 1 << 20;

std::string memoryPath() {
    return GetWorkFilePath("backup-sizes.txt", "", true);
}

std::string key(const std::string& server, const std::string& database) {
    return server + '\t' + database;
}

Sizes load() {
    Sizes sizes;
    // A link, a pipe or another user's file in its place is no memory of ours.
    std::istringstream in(WorkFile::readOwn(memoryPath(), maxBytes).value_or(""));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        BackupSizeMemory::Size size;
        std::string name;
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
        // Written whole or not at all, whatever stops the program; a new
        // file renamed over whatever has the name, never written through it.
        ScratchFile file(memoryPath(), ScratchFile::Durability::Flushed);
        const std::string bytes = text.str();
        file.file().writeAll(bytes.data(), bytes.size());
        file.commit();
    } catch (...) {
    }
}
