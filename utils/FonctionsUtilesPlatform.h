#pragma once

#include "utils/FonctionsUtiles.h"

#include <string>
#include <string_view>

// What each system gives FonctionsUtiles.cpp, one file per concern and
// system, the ones of the system built for picked by CMakeLists.txt:
//   folders         FoldersLinux.cpp (over XdgFolders), FoldersWindows.cpp
//   file copy       FileCopyLinux.cpp, FileCopyWindows.cpp
//   settings store  SettingsStoreLinux.cpp, SettingsStoreWindows.cpp
// For utils/ alone: callers use FonctionsUtiles.h.
namespace UtilsPlatform {

// --- Folders ---

// The separator CombinePath puts between a folder and a name.
extern const char pathSeparator;
// Characters after which a folder name needs no further separator.
extern const std::string_view folderEnds;
// Characters after which a file name begins.
extern const std::string_view nameStarts;

// The full path of the running executable; empty when the system cannot
// tell.
std::string RunningExecutablePath();

// The path of that special folder, or the empty string when the system has
// none.
std::string SystemFolder(FolderKind kind);

// Creates the folder with its missing parents. A failure, an empty name
// included, is dropped on purpose: the caller's next file operation fails and
// reports it.
void CreateFolderQuietly(const std::string& folder);

// CreateFolderQuietly for a folder of the program's own: when it is made, it
// is closed to every other user (0700 on Linux; on Windows it takes the
// rights of the user's profile folder it is made in).
void CreatePrivateFolderQuietly(const std::string& folder);

// --- File copy ---

// How CopyOneFile makes its copy.
struct CopyOptions {
    bool overwrite = false;
    // On disk on return, where the system lets the caller choose.
    bool flush = true;
    // Readable by the database server's account, for the working file it
    // restores from; otherwise the user's alone (on Linux; Windows files
    // take their folder's rights).
    bool serverReads = false;
};

// Copies `source` to `dest`, whose folder exists. Why the copy failed, in
// the system's words; empty when it succeeded.
std::string CopyOneFile(const std::string& source, const std::string& dest,
                        const CopyOptions& options);

// --- Settings store ---

// Stores `text` under `name`; does nothing when the store cannot be opened
// with full access, nor created. Throws ERegistryException.
void WriteStoredText(bool perUser, const std::string& name, const std::string& text);

// The text stored under `name`; empty when the store or the value is missing.
// Throws ERegistryException.
std::string ReadStoredText(bool perUser, const std::string& name);

// The settings store's failures, each naming the value, the same on every
// system (FonctionsUtiles.cpp).
std::string SetDataFailed(const std::string& name);
std::string GetDataFailed(const std::string& name);
std::string InvalidDataType(const std::string& name);

} // namespace UtilsPlatform
