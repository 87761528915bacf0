/*
 * Maps the storage operations onto files, with paths as names and no state of its own. A removal,
 * a rename or a size query throws when the system refuses it, while a comparison, or the listing
 * of a folder that cannot be opened, answers with false or nothing.
 */
#include "workflow/storage/LocalStorage.h"

#include "backupzip/codec/TemporaryFile.h"
#include "files/FolderPart.h"
#include "workflow/storage/FileStream.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::unique_ptr<SourceStream> LocalStorage::openForReading(const std::string& name) const {
    return std::make_unique<FileStream>(name);
}

std::unique_ptr<WriteTarget> LocalStorage::create(const std::string& name, NewFile file) const {
    if (file.makeFolder && !folderPart(name).empty()) {
        // A folder that cannot be made is not reported here; the file is attempted all the same.
        std::error_code ignored;
        fs::create_directories(folderPart(name), ignored);
    }
    return std::make_unique<TemporaryFile>(name, TemporaryFile::Durability::Flushed,
                                           TemporaryFile::Readers::Owner, std::move(file.filter));
}

std::vector<std::string> LocalStorage::list(const std::string& prefix) const {
    const std::string folder = folderPart(prefix);
    // For "save/base-" the folder is "save/" and file names must start with "base-". The folder is
    // put back in front of each name found, so results have the same form as the prefix.
    const std::string start = prefix.substr(folder.size());
    std::vector<std::string> names;
    std::error_code error;
    // With an error code given, a folder that cannot be opened yields an iterator already at its
    // end, hence an empty list.
    for (const fs::directory_entry& entry :
         fs::directory_iterator(folder.empty() ? fs::path(".") : fs::path(folder), error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(start) && !entry.is_symlink(error) && entry.is_regular_file(error))
            names.push_back(folder + name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void LocalStorage::remove(const std::string& name) const {
    // fs::remove() returns false for a missing file without throwing, so that case is made an
    // error here.
    if (!fs::remove(name))
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory));
}

void LocalStorage::rename(const std::string& from, const std::string& to) const {
    // On POSIX systems an existing file at `to` is replaced.
    if (std::rename(from.c_str(), to.c_str()) != 0)
        throw std::system_error(errno, std::generic_category());
}

bool LocalStorage::sameBackup(const std::string& name, const std::string& other) const {
    std::error_code error;
    // Compares the files themselves, not the spelling of their paths; paths that lead to no file
    // give false.
    return fs::equivalent(name, other, error);
}

std::uint64_t LocalStorage::sizeOf(const std::string& name) const {
    return fs::file_size(name);
}

std::string LocalStorage::fullName(const std::string& name) {
    return QFileInfo(QString::fromStdString(name)).absoluteFilePath().toStdString();
}

std::string LocalStorage::folderOf(const std::string& name) {
    return fs::absolute(name).parent_path().string();
}

std::string LocalStorage::versionKey(const std::string& name) {
    // Its change time moves whatever is done to it, even a copy that sets
    // its modification time back.
    std::error_code error;
    // Normalised so that "./a.gbk" and "a.gbk" give one key.
    const fs::path path = fs::absolute(name, error).lexically_normal();
    const auto size = fs::file_size(path, error);
    const auto modified = fs::last_write_time(path, error);
    // A file whose modification time cannot be read, a missing one for instance, is known by its
    // path alone.
    if (error)
        return "fichier:" + path.string();
    const QFileInfo info(QString::fromStdString(path.string()));
    return "fichier:" + path.string() + "|" + std::to_string(size) + "|" +
           std::to_string(modified.time_since_epoch().count()) + "|" +
           std::to_string(info.metadataChangeTime().toMSecsSinceEpoch());
}
