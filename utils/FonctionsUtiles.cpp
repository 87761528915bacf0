// The part of FonctionsUtiles that is the same on every system; what differs
// is behind FonctionsUtilesPlatform.h.
#include "utils/FonctionsUtiles.h"

#include "exceptions/Exception.h"
#include "utils/FonctionsUtilesPlatform.h"

#include <string_view>

namespace UtilsPlatform {

// The Linux store gives this same text for a lock timeout, an unreadable file and a failed
// replacement, so the message does not tell which step failed.
std::string SetDataFailed(const std::string& name) {
    return "Echec à la définition des données pour '" + name + "'";
}

std::string GetDataFailed(const std::string& name) {
    return "Echec à l'obtention des données pour '" + name + "'";
}

std::string InvalidDataType(const std::string& name) {
    return "Type de données incorrect pour '" + name + "'";
}

} // namespace UtilsPlatform

namespace {

// Where the file name begins in a path: after its last separator.
std::string::size_type NameStart(const std::string& path) {
    // For "/usr/bin/tool" the last separator is at 8 and the name starts at 9. A path that ends in
    // a separator gives its own length, hence an empty name.
    const auto separator = path.find_last_of(UtilsPlatform::nameStarts);
    return separator == std::string::npos ? 0 : separator + 1;
}

} // namespace

std::string GetExeName(bool WithoutExtension) {
    const std::string path = UtilsPlatform::RunningExecutablePath();
    std::string name = path.substr(NameStart(path));
    // Searched in the name alone, so a dot in a folder name cannot cut the path. Only the last
    // extension goes: "tool.v2.exe" becomes "tool.v2".
    const auto dot = name.find_last_of('.');
    if (WithoutExtension && dot != std::string::npos)
        name.erase(dot);
    return name;
}

std::string CombinePath(const std::string& Folder, const std::string& FileName) {
    if (Folder.empty())
        return FileName;
    if (FileName.empty())
        return Folder;
    // back() needs a non-empty string, which the checks above ensure. A colon is not in
    // folderEnds, so on Windows "C:" and "a.txt" give "C:\a.txt".
    if (UtilsPlatform::folderEnds.find(Folder.back()) != std::string_view::npos)
        return Folder + FileName;
    return Folder + UtilsPlatform::pathSeparator + FileName;
}

std::string GetSpecialFolder(FolderKind Kind) {
    return UtilsPlatform::SystemFolder(Kind);
}

std::string GetWorkFilePath(const std::string& FileName, const std::string& SubFolder,
                            bool CreateFolder) {
    const std::string folder = CombinePath(GetSpecialFolder(FolderKind::AppData),
                                           SubFolder.empty() ? GetExeName(true) : SubFolder);
    // Only the folder is made, before FileName is joined to it: folders named inside FileName are
    // not created.
    if (CreateFolder)
        UtilsPlatform::CreatePrivateFolderQuietly(folder);
    return CombinePath(folder, FileName);
}

namespace {

void CopyOrThrow(const std::string& Source, const std::string& Dest,
                 const UtilsPlatform::CopyOptions& Options) {
    // A bare file name has no folder: its creation fails quietly and the copy
    // goes to the current folder.
    UtilsPlatform::CreateFolderQuietly(Dest.substr(0, NameStart(Dest)));
    // CopyOneFile expects the folder of Dest to exist, so this comes after its creation. An empty
    // text means success.
    const std::string failure = UtilsPlatform::CopyOneFile(Source, Dest, Options);
    if (!failure.empty())
        throw Exception("Impossible de copier le fichier " + Source + " vers " + Dest + ": " +
                        failure);
}

} // namespace

void CopyFileChecked(const std::string& Source, const std::string& Dest, bool Overwrite) {
    CopyOrThrow(Source, Dest, {.overwrite = Overwrite, .flush = true, .serverReads = false});
}

void CopyWorkingFile(const std::string& Source, const std::string& Dest) {
    // On Windows only overwrite has an effect, as CopyFileA is given neither of the other two
    // options.
    CopyOrThrow(Source, Dest, {.overwrite = true, .flush = false, .serverReads = true});
}

void WriteAppSetting(bool PerUser, const std::string& Name, const std::string& Value) {
    UtilsPlatform::WriteStoredText(PerUser, Name, Value);
}

std::string ReadAppSetting(bool PerUser, const std::string& Name, const std::string& Default) {
    // An empty stored text looks the same as a missing one: after "" is written, reads give
    // Default. Exceptions from the store pass through to the caller.
    const std::string text = UtilsPlatform::ReadStoredText(PerUser, Name);
    return text.empty() ? Default : text;
}
