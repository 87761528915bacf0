// The folders of Linux: the XDG folders in place of the shell's special
// folders, the running program from /proc, folder creation.
#include "utils/FonctionsUtilesPlatform.h"
#include "utils/XdgFolders.h"

#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace UtilsPlatform {

// On Linux a colon is an ordinary character of a file name.
const char pathSeparator = '/';
const std::string_view folderEnds = "/";
const std::string_view nameStarts = "/";

namespace {

std::string Under(const std::string& folder, const std::string& name) {
    return folder.empty() ? std::string() : CombinePath(folder, name);
}

} // namespace

// Creates the folder with its missing parents. A failure, an empty name
// included, is dropped on purpose: the caller's next file operation fails and
// reports it.
void CreateFolderQuietly(const std::string& folder) {
    std::error_code ignored;
    if (!std::filesystem::is_directory(folder, ignored))
        std::filesystem::create_directories(folder, ignored);
}

// Its parents are made as any folder is; the folder itself 0700, whatever
// the umask lets through.
void CreatePrivateFolderQuietly(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    if (folder.empty() || fs::is_directory(folder, ignored))
        return;
    std::string name = folder;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    const fs::path parent = fs::path(name).parent_path();
    if (!parent.empty())
        CreateFolderQuietly(parent.string());
    ::mkdir(name.c_str(), 0700);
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

} // namespace UtilsPlatform
