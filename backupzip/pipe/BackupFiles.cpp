#include "backupzip/pipe/BackupFiles.h"

#include "backupzip/library/Backup.h"
#include "exceptions/Exception.h"
#include "files/FolderPart.h"

#include <filesystem>
#include <system_error>

namespace {

// Call it on the thread whose Zip or UnZip has just failed, before another call there: the reason
// is kept per thread and cleared by the next one.
[[noreturn]] void fail(const std::string& text) {
    throw Exception(text + ": " + BackupLastError());
}

} // namespace

void ZipBackupFile(const std::string& source, const std::string& dest) {
    if (Zip(source.c_str(), dest.c_str()) != 0)
        fail("Impossible de zipper le fichier " + source + " en " + dest);
}

// Makes the missing folder, then restores. Errors in making it are ignored because UnZip then
// fails on its own and its reason is the one reported.
void UnzipBackupFile(const std::string& source, const std::string& dest) {
    // UTF-8 as such: a narrow path would be read in the code page of Windows.
    const std::string folderText = folderPart(dest);
    const std::filesystem::path folder(std::u8string(folderText.begin(), folderText.end()));
    std::error_code ignored;
    if (!folder.empty() && !std::filesystem::is_directory(folder, ignored))
        std::filesystem::create_directories(folder, ignored);
    if (UnZip(source.c_str(), dest.c_str()) != 0)
        fail("Impossible de dézipper le fichier " + source + " en " + dest);
}
