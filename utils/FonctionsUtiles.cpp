#include "FonctionsUtiles.h"

#include "Exception.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <windows.h>

#include <shlobj.h>
#else
#include <QDir>
#include <QStandardPaths>
#include <QtGlobal>
#endif

namespace {

#ifdef _WIN32
constexpr char Separator = '\\';
// Characters after which a folder name needs no further separator.
constexpr std::string_view FolderEnds = "\\/";
// Characters after which a file name begins: a drive name ends in a colon.
constexpr std::string_view NameStarts = "\\/:";
#else
// On Linux a colon is an ordinary character of a file name.
constexpr char Separator = '/';
constexpr std::string_view FolderEnds = "/";
constexpr std::string_view NameStarts = "/";
#endif

// Where the file name begins in a path: after its last separator.
std::string::size_type NameStart(const std::string& path) {
    const auto separator = path.find_last_of(NameStarts);
    return separator == std::string::npos ? 0 : separator + 1;
}

// Creates the folder with its missing parents. A failure, an empty name
// included, is dropped on purpose: the caller's next file operation fails and
// reports it.
void CreateFolderQuietly(const std::string& folder) {
    std::error_code ignored;
    if (!std::filesystem::is_directory(folder, ignored))
        std::filesystem::create_directories(folder, ignored);
}

#ifdef _WIN32

// The shell's folder id of each FolderKind, in the order of the enumeration.
constexpr int ShellFolderIds[] = {
    CSIDL_APPDATA,
    CSIDL_COMMON_FAVORITES,
    CSIDL_COMMON_STARTMENU,
    CSIDL_COMMON_PROGRAMS,
    CSIDL_COMMON_STARTUP,
    CSIDL_COMMON_DESKTOPDIRECTORY,
    CSIDL_COOKIES,
    CSIDL_DESKTOP,
    CSIDL_DESKTOPDIRECTORY,
    CSIDL_FAVORITES,
    CSIDL_FONTS,
    CSIDL_HISTORY,
    CSIDL_INTERNET_CACHE,
    CSIDL_NETHOOD,
    CSIDL_PERSONAL,
    CSIDL_PRINTHOOD,
    CSIDL_PROGRAMS,
    CSIDL_RECENT,
    CSIDL_SENDTO,
    CSIDL_STARTMENU,
    CSIDL_STARTUP,
    CSIDL_TEMPLATES,
    // From Documents on, the folder-path route.
    CSIDL_PERSONAL,
    CSIDL_COMMON_APPDATA,
    CSIDL_LOCAL_APPDATA,
    CSIDL_PROGRAM_FILES,
    CSIDL_COMMON_DOCUMENTS,
};
static_assert(std::size(ShellFolderIds) == 27);

constexpr int FirstFolderPathKind = static_cast<int>(FolderKind::Documents);

// Paths from the system come in a buffer of MAX_PATH + 1 characters and end
// at the first NUL.
using PathBuffer = char[MAX_PATH + 1];

std::string UpToNul(const PathBuffer& buffer) {
    return std::string(buffer, std::find(std::begin(buffer), std::end(buffer), '\0'));
}

// A shell item identifier list, which the shell allocates for its caller.
class ItemIdList {
public:
    ItemIdList() = default;
    ~ItemIdList() { CoTaskMemFree(FList); }
    ItemIdList(ItemIdList&& other) noexcept : FList(std::exchange(other.FList, nullptr)) {}
    ItemIdList& operator=(ItemIdList&& other) noexcept {
        std::swap(FList, other.FList);
        return *this;
    }
    ItemIdList(const ItemIdList&) = delete;
    ItemIdList& operator=(const ItemIdList&) = delete;

    LPITEMIDLIST* Receive() { return &FList; }
    LPCITEMIDLIST Get() const { return FList; }

private:
    LPITEMIDLIST FList = nullptr;
};

std::string ItemListFolder(int folderId) {
    ItemIdList list;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, folderId, list.Receive())))
        return {};
    PathBuffer buffer = {};
    if (!SHGetPathFromIDListA(list.Get(), buffer))
        return {};
    return UpToNul(buffer);
}

// SHGetFolderPathA is imported from SHFolder.dll (see CMakeLists.txt).
std::string FolderPathFolder(int folderId) {
    PathBuffer buffer = {};
    if (FAILED(SHGetFolderPathA(nullptr, folderId, nullptr, SHGFP_TYPE_CURRENT, buffer)))
        return {};
    return UpToNul(buffer);
}

std::string SystemFolder(FolderKind kind) {
    const int index = static_cast<int>(kind);
    if (index < 0 || index >= std::ssize(ShellFolderIds))
        return {};
    return index < FirstFolderPathKind ? ItemListFolder(ShellFolderIds[index])
                                       : FolderPathFolder(ShellFolderIds[index]);
}

std::string RunningExecutablePath() {
    PathBuffer buffer = {};
    // One character short of the buffer, so that a cut path still ends in NUL.
    GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return UpToNul(buffer);
}

bool CopyOneFile(const std::string& source, const std::string& dest, bool overwrite) {
    const BOOL failIfExists = overwrite ? FALSE : TRUE;
    return CopyFileA(source.c_str(), dest.c_str(), failIfExists) != 0;
}

#else

// Whether a per-user folder can be placed: the home folder is known, or the
// XDG variable that overrides it holds an absolute path. Without a home folder
// Qt answers with folders under the root, which are nobody's.
bool UserFolderAnchored(const char* xdgVariable) {
    if (!qEnvironmentVariableIsEmpty("HOME"))
        return true;
    return xdgVariable != nullptr && QDir::isAbsolutePath(qEnvironmentVariable(xdgVariable));
}

// Qt takes a relative XDG variable as it is; the XDG rules say to ignore it,
// so a relative answer counts as no folder.
std::string AbsoluteOrEmpty(const QString& path) {
    return QDir::isAbsolutePath(path) ? path.toStdString() : std::string();
}

std::string UserFolder(QStandardPaths::StandardLocation location,
                       const char* xdgVariable = nullptr) {
    if (!UserFolderAnchored(xdgVariable))
        return {};
    return AbsoluteOrEmpty(QStandardPaths::writableLocation(location));
}

// The first system-wide folder of that kind: Qt lists the user's own first.
std::string CommonFolder(QStandardPaths::StandardLocation location) {
    const QString own = QStandardPaths::writableLocation(location);
    for (const QString& folder : QStandardPaths::standardLocations(location)) {
        if (folder != own)
            return AbsoluteOrEmpty(folder);
    }
    return {};
}

std::string Under(const std::string& folder, const std::string& name) {
    return folder.empty() ? std::string() : CombinePath(folder, name);
}

// The folders of each kind on Linux. Per-user folders follow the XDG
// base-directory and user-directory rules, as Qt reads them; the Common kinds
// take the first system-wide XDG folder.
//
//   AppData, LocalAppData        $XDG_DATA_HOME (~/.local/share). Linux has no
//                                roaming profile, so both are the one data
//                                folder, as Qt's own AppLocalDataLocation is;
//                                the cache folder would be wrong for
//                                LocalAppData, whose files must stay.
//   CommonAppData                first of $XDG_DATA_DIRS (/usr/local/share)
//   Desktop, DesktopDirectory    XDG desktop folder (~/Desktop)
//   Personal, Documents          XDG documents folder (~/Documents)
//   CommonDocuments              XDG public-share folder (~/Public)
//   Templates                    XDG templates folder (~/Templates)
//   Fonts                        $XDG_DATA_HOME/fonts
//   Programs, StartMenu          $XDG_DATA_HOME/applications, the menu entries
//   CommonPrograms,
//   CommonStartMenu              first of $XDG_DATA_DIRS + /applications
//   Startup                      $XDG_CONFIG_HOME/autostart (~/.config/autostart)
//   CommonStartup                first of $XDG_CONFIG_DIRS + /autostart
//                                (/etc/xdg/autostart)
//   CommonFavorites, CommonDesktopDirectory, Cookies, Favorites, History,
//   InternetCache, NetHood, PrintHood, Recent, SendTo,
//   ProgramFiles                 no such folder: the empty string
std::string SystemFolder(FolderKind kind) {
    using Paths = QStandardPaths;
    switch (kind) {
    case FolderKind::AppData:
    case FolderKind::LocalAppData:
        return UserFolder(Paths::GenericDataLocation, "XDG_DATA_HOME");
    case FolderKind::CommonAppData:
        return CommonFolder(Paths::GenericDataLocation);
    case FolderKind::Desktop:
    case FolderKind::DesktopDirectory:
        return UserFolder(Paths::DesktopLocation);
    case FolderKind::Personal:
    case FolderKind::Documents:
        return UserFolder(Paths::DocumentsLocation);
#if QT_VERSION >= QT_VERSION_CHECK(6, 4, 0)
    case FolderKind::CommonDocuments:
        return UserFolder(Paths::PublicShareLocation);
    case FolderKind::Templates:
        return UserFolder(Paths::TemplatesLocation);
#endif
    case FolderKind::Fonts:
        return UserFolder(Paths::FontsLocation, "XDG_DATA_HOME");
    case FolderKind::Programs:
    case FolderKind::StartMenu:
        return UserFolder(Paths::ApplicationsLocation, "XDG_DATA_HOME");
    case FolderKind::CommonPrograms:
    case FolderKind::CommonStartMenu:
        return CommonFolder(Paths::ApplicationsLocation);
    case FolderKind::Startup:
        return Under(UserFolder(Paths::GenericConfigLocation, "XDG_CONFIG_HOME"), "autostart");
    case FolderKind::CommonStartup:
        return Under(CommonFolder(Paths::GenericConfigLocation), "autostart");
    default:
        return {};
    }
}

std::string RunningExecutablePath() {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

bool CopyOneFile(const std::string& source, const std::string& dest, bool overwrite) {
    using std::filesystem::copy_options;
    std::error_code error;
    const bool copied = std::filesystem::copy_file(
        source, dest, overwrite ? copy_options::overwrite_existing : copy_options::none, error);
    return copied && !error;
}

#endif

} // namespace

std::string GetExeName(bool WithoutExtension) {
    const std::string path = RunningExecutablePath();
    std::string name = path.substr(NameStart(path));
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
    if (FolderEnds.find(Folder.back()) != std::string_view::npos)
        return Folder + FileName;
    return Folder + Separator + FileName;
}

std::string GetSpecialFolder(FolderKind Kind) {
    return SystemFolder(Kind);
}

std::string GetWorkFilePath(const std::string& FileName, const std::string& SubFolder,
                            bool CreateFolder) {
    const std::string folder = CombinePath(GetSpecialFolder(FolderKind::AppData),
                                           SubFolder.empty() ? GetExeName(true) : SubFolder);
    if (CreateFolder)
        CreateFolderQuietly(folder);
    return CombinePath(folder, FileName);
}

void CopyFileChecked(const std::string& Source, const std::string& Dest, bool Overwrite) {
    // A bare file name has no folder: its creation fails quietly and the copy
    // goes to the current folder.
    CreateFolderQuietly(Dest.substr(0, NameStart(Dest)));
    if (!CopyOneFile(Source, Dest, Overwrite))
        throw Exception("Impossible de copier le fichier " + Source + " vers " + Dest);
}
