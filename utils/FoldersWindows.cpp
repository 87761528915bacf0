// The folders of Windows: the shell's special folders, the running module's
// name, and folder creation in the ANSI code page.
#include "utils/FonctionsUtilesPlatform.h"
#include "utils/WindowsText.h"

#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace UtilsPlatform {

const char pathSeparator = '\\';
// Characters after which a folder name needs no further separator.
const std::string_view folderEnds = "\\/";
// Characters after which a file name begins: a drive name ends in a colon.
const std::string_view nameStarts = "\\/:";

namespace {

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Parents first, with CreateDirectory. The names are read in the ANSI code
// page, as CopyFileA reads them: std::filesystem would take the bytes of a
// narrow path one by one as characters, and make another folder than the
// one the copy goes to as soon as the name is not ASCII. "C:" alone is the
// current folder of drive C:, so "C:sub" is made there.
void CreateFolderChain(std::wstring folder) {
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    if (folder.empty() || folder.back() == L':' || IsFolder(folder))
        return;
    const auto parentEnd = folder.find_last_of(L"\\/:");
    if (parentEnd != std::wstring::npos)
        CreateFolderChain(folder.substr(0, parentEnd + 1));
    CreateDirectoryW(folder.c_str(), nullptr);
}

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

} // namespace

// Creates the folder with its missing parents. A failure, an empty name
// included, is dropped on purpose: the caller's next file operation fails and
// reports it.
void CreateFolderQuietly(const std::string& folder) {
    CreateFolderChain(Widen(folder, CP_ACP));
}

// The folder inherits the rights of the user's profile folder it is made in,
// which other users may not enter.
void CreatePrivateFolderQuietly(const std::string& folder) {
    CreateFolderQuietly(folder);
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

} // namespace UtilsPlatform
