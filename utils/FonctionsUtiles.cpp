#include "FonctionsUtiles.h"

#include "ERegistryException.h"
#include "Exception.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <windows.h>

#include <shlobj.h>

#include <cwchar>
#else
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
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

// The settings store's failures, each naming the value.
std::string SetDataFailed(const std::string& name) {
    return "Echec à la définition des données pour '" + name + "'";
}

std::string GetDataFailed(const std::string& name) {
    return "Echec à l'obtention des données pour '" + name + "'";
}

std::string InvalidDataType(const std::string& name) {
    return "Type de données incorrect pour '" + name + "'";
}

#ifdef _WIN32

// Text crosses into the wide calls of the system as UTF-16. The texts of the
// program are UTF-8; paths and the executable name go to and come from the
// ANSI calls, in the process's code page (UTF-8 too when the executable asks
// for it in its manifest).
std::wstring Widen(const std::string& text, UINT codePage) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string Narrow(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(std::max(length, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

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

// Creates the folder with its missing parents. A failure, an empty name
// included, is dropped on purpose: the caller's next file operation fails and
// reports it.
void CreateFolderQuietly(const std::string& folder) {
    CreateFolderChain(Widen(folder, CP_ACP));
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

// A buffer that FormatMessage allocated, freed with LocalFree.
struct LocalFreeDeleter {
    void operator()(wchar_t* text) const noexcept { LocalFree(text); }
};

// The system's text for a Windows error code, as GetLastError gives it,
// without the full stop and line break that end it.
std::string SystemErrorText(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    const std::unique_ptr<wchar_t, LocalFreeDeleter> owned(buffer);
    std::wstring text(length == 0 ? L"" : std::wstring(buffer, length));
    while (!text.empty() &&
           std::wstring_view(L"\r\n .").find(text.back()) != std::wstring_view::npos)
        text.pop_back();
    return text.empty() ? "Error " + std::to_string(error) : Narrow(text);
}

// Why the copy failed; empty when it succeeded.
std::string CopyOneFile(const std::string& source, const std::string& dest, bool overwrite,
                        bool /*flush: CopyFileA's own way*/) {
    const BOOL failIfExists = overwrite ? FALSE : TRUE;
    if (CopyFileA(source.c_str(), dest.c_str(), failIfExists) != 0)
        return {};
    return SystemErrorText(GetLastError());
}

// --- Settings store: the registry ---

// An open registry key, closed on every path.
class RegistryKey {
public:
    RegistryKey() = default;
    explicit RegistryKey(HKEY key) : FKey(key) {}
    ~RegistryKey() {
        if (FKey != nullptr)
            RegCloseKey(FKey);
    }
    RegistryKey(RegistryKey&& other) noexcept : FKey(std::exchange(other.FKey, nullptr)) {}
    RegistryKey& operator=(RegistryKey&& other) noexcept {
        std::swap(FKey, other.FKey);
        return *this;
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    explicit operator bool() const { return FKey != nullptr; }
    HKEY Get() const { return FKey; }

private:
    HKEY FKey = nullptr;
};

// The settings key with full access rights, created with its missing parents
// when asked; an empty RegistryKey when it can be neither opened nor created.
// The registry ignores case in key names: "software" is the root's Software.
RegistryKey OpenSettingsKey(bool perUser, bool create) {
    const HKEY root = perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    const std::wstring path = L"software\\" + Widen(GetExeName(false), CP_ACP);
    HKEY key = nullptr;
    const LSTATUS status =
        create ? RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, &key, nullptr)
               : RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS, &key);
    return RegistryKey(status == ERROR_SUCCESS ? key : nullptr);
}

void WriteRegistryText(const RegistryKey& key, const std::string& name, const std::string& text) {
    const std::wstring valueName = Widen(name, CP_UTF8);
    const std::wstring data = Widen(text, CP_UTF8);
    // REG_SZ data ends in one NUL, which its size counts.
    const std::size_t bytes = (data.size() + 1) * sizeof(wchar_t);
    if (bytes > MAXDWORD || RegSetValueExW(key.Get(), valueName.c_str(), 0, REG_SZ,
                                           reinterpret_cast<const BYTE*>(data.c_str()),
                                           static_cast<DWORD>(bytes)) != ERROR_SUCCESS)
        throw ERegistryException(SetDataFailed(name));
}

std::string ReadRegistryText(const RegistryKey& key, const std::string& name) {
    const std::wstring valueName = Widen(name, CP_UTF8);
    DWORD type = REG_NONE;
    DWORD size = 0;
    // A value that is missing, or holds no data, reads as empty whatever its type.
    if (RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS ||
        size == 0)
        return {};
    // Room for the data, an odd last byte included, and a NUL after it: the
    // data need not end in one.
    std::wstring buffer((size + sizeof(wchar_t) - 1) / sizeof(wchar_t) + 1, L'\0');
    DWORD received = size;
    if (RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(buffer.data()), &received) != ERROR_SUCCESS)
        throw ERegistryException(GetDataFailed(name));
    // Environment references in REG_EXPAND_SZ stay as they are.
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw ERegistryException(InvalidDataType(name));
    buffer.resize(std::wcslen(buffer.c_str()));
    return Narrow(buffer);
}

void WriteStoredText(bool perUser, const std::string& name, const std::string& text) {
    if (const RegistryKey key = OpenSettingsKey(perUser, true))
        WriteRegistryText(key, name, text);
}

std::string ReadStoredText(bool perUser, const std::string& name) {
    if (const RegistryKey key = OpenSettingsKey(perUser, false))
        return ReadRegistryText(key, name);
    return {};
}

#else

// Creates the folder with its missing parents. A failure, an empty name
// included, is dropped on purpose: the caller's next file operation fails and
// reports it.
void CreateFolderQuietly(const std::string& folder) {
    std::error_code ignored;
    if (!std::filesystem::is_directory(folder, ignored))
        std::filesystem::create_directories(folder, ignored);
}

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

// The scratch file a copy is written to, beside the target; its name stays
// short whatever the target's length.
std::filesystem::path ScratchPathFor(const std::filesystem::path& target) {
    static unsigned counter = 0;
    return target.parent_path() /
           (".saverestore-copy-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
}

// An open file descriptor, closed when it goes.
class FileHandle {
public:
    explicit FileHandle(int fd) noexcept : FFd(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (FFd >= 0)
            ::close(FFd);
    }

    bool IsOpen() const noexcept { return FFd >= 0; }
    int Get() const noexcept { return FFd; }
    // Closes now, for the failure that the destructor would hide.
    bool Close() noexcept { return ::close(std::exchange(FFd, -1)) == 0; }

private:
    int FFd;
};

std::error_code LastError() {
    return {errno, std::generic_category()};
}

// Writes a copy of `source` into the new file `scratch`, on disk when `flush`
// is set. The copy is a new file of the user's (0666 under the umask)
// whatever the source's mode, so that the server account can read a copy the
// user made of a private backup. The reason is the failing call's own: the
// copy of std::filesystem turns a short write on a full disk into EIO.
std::error_code WriteCopy(const std::filesystem::path& source, const std::filesystem::path& scratch,
                          bool flush) {
    const FileHandle input(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!input.IsOpen())
        return LastError();
    ::unlink(scratch.c_str()); // left by an earlier process of the same number
    FileHandle output(::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!output.IsOpen())
        return LastError();
    for (;;) {
        const ssize_t count = ::sendfile(output.Get(), input.Get(), nullptr, 1 << 30);
        if (count == 0)
            break;
        if (count < 0 && errno != EINTR)
            return LastError();
    }
    if ((flush && ::fsync(output.Get()) != 0) || !output.Close())
        return LastError();
    return {};
}

// Why `source` cannot be copied to `target` before anything is written.
std::error_code CopyRefusal(const std::filesystem::path& source,
                            const std::filesystem::path& target, bool overwrite) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(source, error);
    if (error)
        return error;
    if (fs::is_directory(status))
        return std::make_error_code(std::errc::is_a_directory);
    if (!fs::is_regular_file(status))
        return std::make_error_code(std::errc::invalid_argument);
    // A copy onto itself is refused as std::filesystem::copy_file refuses it.
    if (fs::equivalent(source, target, error) ||
        (!overwrite && fs::exists(fs::symlink_status(target, error))))
        return std::make_error_code(std::errc::file_exists);
    return {};
}

// Copies through a scratch file that is renamed over the target only once it
// is complete, and on disk when `flush` is set, so a failed copy (a full disk)
// never leaves the target cut short or a partial new file.
std::error_code CopyThroughScratch(const std::string& source, const std::string& dest,
                                   bool overwrite, bool flush) {
    namespace fs = std::filesystem;
    const fs::path target(dest);
    if (const std::error_code refusal = CopyRefusal(source, target, overwrite))
        return refusal;

    const fs::path scratch = ScratchPathFor(target);
    std::error_code error = WriteCopy(source, scratch, flush);
    if (!error)
        fs::rename(scratch, target, error);
    if (error)
        ::unlink(scratch.c_str());
    return error;
}

// Why the copy failed; empty when it succeeded.
std::string CopyOneFile(const std::string& source, const std::string& dest, bool overwrite,
                        bool flush) {
    const std::error_code error = CopyThroughScratch(source, dest, overwrite, flush);
    return error ? error.message() : std::string();
}

// --- Settings store: one INI file per root ---

// Names the folder that takes the place of /etc/xdg for the machine's file.
constexpr char MachineFolderVariable[] = "SAVERESTORE_SYSCONFDIR";

// How long a write waits while another program writes the same file.
constexpr int SettingsLockWaitMs = 5000;

using SettingsValues = QSettings::SettingsMap;

// The root's settings file, or the empty string when the user has no folder
// to keep it in.
QString SettingsFilePath(bool perUser) {
    QString root;
    if (perUser) {
        root = QString::fromStdString(
            UserFolder(QStandardPaths::GenericConfigLocation, "XDG_CONFIG_HOME"));
    } else {
        root = qEnvironmentVariable(MachineFolderVariable);
        if (root.isEmpty())
            root = QStringLiteral("/etc/xdg");
    }
    if (root.isEmpty())
        return {};
    return root + QStringLiteral("/software/") + QString::fromStdString(GetExeName(false)) +
           QStringLiteral(".ini");
}

// The file stands for a registry key opened with full access rights: this
// user must be able to read it and to replace it, which takes a writable
// folder. A missing file opens as an empty key.
bool OpensWithFullAccess(const QString& file) {
    const QFileInfo info(file);
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir() || !folder.isWritable())
        return false;
    return !info.exists() || (info.isFile() && info.isReadable() && info.isWritable());
}

SettingsValues ValuesOf(const QSettings& settings) {
    SettingsValues values;
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

// Every value of the file as QSettings reads it, or nothing when the file
// cannot be read. A line that QSettings cannot parse holds no setting: it is
// passed over, as QSettings itself does, and the next write leaves it out.
std::optional<SettingsValues> LoadSettingsFile(const QString& file) {
    const QSettings settings(file, QSettings::IniFormat);
    SettingsValues values = ValuesOf(settings);
    if (settings.status() == QSettings::AccessError)
        return std::nullopt;
    return values;
}

// Writes the values into a file that no QSettings of this process has read.
// Returns them as QSettings means to have written them, or nothing when it
// reports a failure.
std::optional<SettingsValues> SaveSettingsFile(const QString& file, const SettingsValues& values) {
    QSettings settings(file, QSettings::IniFormat);
    settings.setAtomicSyncRequired(true);
    for (auto value = values.cbegin(); value != values.cend(); ++value)
        settings.setValue(value.key(), value.value());
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return std::nullopt;
    return ValuesOf(settings);
}

// What a file looked like before it was replaced.
struct FileState {
    bool exists = false;
    qint64 size = 0;
    QDateTime modified;
    QFileDevice::Permissions permissions;
};

FileState StateOf(const QString& file) {
    const QFileInfo info(file);
    return {info.exists(), info.size(), info.lastModified(), info.permissions()};
}

// A new user's file is the user's alone; the machine's file may be read by all.
QFileDevice::Permissions NewFilePermissions(bool perUser) {
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    return perUser ? own : own | QFileDevice::ReadGroup | QFileDevice::ReadOther;
}

// A scratch file beside the settings file: removed when the guard ends,
// unless it has been renamed to the settings file.
class ScratchFile {
public:
    explicit ScratchFile(const QString& settingsFile) {
        QTemporaryFile reserved(settingsFile + QStringLiteral(".XXXXXX"));
        reserved.setAutoRemove(false);
        if (reserved.open())
            FPath = reserved.fileName();
    }
    ~ScratchFile() {
        if (!FPath.isEmpty())
            QFile::remove(FPath);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const QString& Path() const { return FPath; }

    // Renames it, replacing any file of that name; the guard follows it.
    bool RenameTo(const QString& path) {
        std::error_code error;
        std::filesystem::rename(FPath.toStdString(), path.toStdString(), error);
        if (error)
            return false;
        FPath = path;
        return true;
    }

    void Keep() { FPath.clear(); }

private:
    QString FPath;
};

// QSettings answers from its cache while a file keeps its size and its
// modification time to the millisecond, and file times move only with the
// system's clock tick: a replacement of the same size written within the
// same tick would look unchanged to later reads in this process.
void MarkChanged(const QString& file, const FileState& before) {
    const QFileInfo after(file);
    if (!before.exists || after.size() != before.size || after.lastModified() != before.modified)
        return;
    QFile changed(file);
    if (changed.open(QIODevice::ReadOnly))
        changed.setFileTime(before.modified.addMSecs(1), QFileDevice::FileModificationTime);
}

// Replaces the settings file with one that holds the values, in one rename.
// QSettings writes through a temporary file of its own, but Qt 6.4's
// QSaveFile renames a file cut short into place when the disk fills up in
// its last write. So the values go to a scratch file, which is read back
// under a name QSettings has never seen (it would answer from its cache),
// and only a complete copy takes the place of the old file: a full disk or
// a crash leaves the old file whole.
bool ReplaceSettingsFile(const QString& file, const SettingsValues& values, bool perUser) {
    const FileState before = StateOf(file);
    ScratchFile scratch(file);
    if (scratch.Path().isEmpty())
        return false;
    const std::optional<SettingsValues> written = SaveSettingsFile(scratch.Path(), values);
    if (!written || !scratch.RenameTo(scratch.Path() + QStringLiteral(".check")) ||
        LoadSettingsFile(scratch.Path()) != written)
        return false;
    QFile::setPermissions(scratch.Path(),
                          before.exists ? before.permissions : NewFilePermissions(perUser));
    if (!scratch.RenameTo(file))
        return false;
    scratch.Keep();
    MarkChanged(file, before);
    return true;
}

void WriteStoredText(bool perUser, const std::string& name, const std::string& text) {
    const QString file = SettingsFilePath(perUser);
    if (file.isEmpty() || !QDir().mkpath(QFileInfo(file).absolutePath()) ||
        !OpensWithFullAccess(file))
        return;
    // The same lock as QSettings takes: two writers never lose each other's values.
    QLockFile lock(file + QStringLiteral(".lock"));
    if (!lock.tryLock(SettingsLockWaitMs))
        throw ERegistryException(SetDataFailed(name));
    std::optional<SettingsValues> values = LoadSettingsFile(file);
    if (!values)
        throw ERegistryException(SetDataFailed(name));
    values->insert(QString::fromStdString(name), QString::fromStdString(text));
    if (!ReplaceSettingsFile(file, *values, perUser))
        throw ERegistryException(SetDataFailed(name));
}

std::string ReadStoredText(bool perUser, const std::string& name) {
    const QString file = SettingsFilePath(perUser);
    if (file.isEmpty() || !QFileInfo::exists(file) || !OpensWithFullAccess(file))
        return {};
    const std::optional<SettingsValues> values = LoadSettingsFile(file);
    if (!values)
        throw ERegistryException(GetDataFailed(name));
    const QVariant value = values->value(QString::fromStdString(name));
    // Missing, or stored as @Invalid(): no data.
    if (!value.isValid())
        return {};
    // A list, or a @Variant of another type than text.
    if (value.typeId() != QMetaType::QString)
        throw ERegistryException(InvalidDataType(name));
    const std::string text = value.toString().toStdString();
    return text.substr(0, text.find('\0'));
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

namespace {

void CopyOrThrow(const std::string& Source, const std::string& Dest, bool Overwrite, bool Flush) {
    // A bare file name has no folder: its creation fails quietly and the copy
    // goes to the current folder.
    CreateFolderQuietly(Dest.substr(0, NameStart(Dest)));
    const std::string failure = CopyOneFile(Source, Dest, Overwrite, Flush);
    if (!failure.empty())
        throw Exception("Impossible de copier le fichier " + Source + " vers " + Dest + ": " +
                        failure);
}

} // namespace

void CopyFileChecked(const std::string& Source, const std::string& Dest, bool Overwrite) {
    CopyOrThrow(Source, Dest, Overwrite, true);
}

void CopyWorkingFile(const std::string& Source, const std::string& Dest) {
    CopyOrThrow(Source, Dest, true, false);
}

void WriteAppSetting(bool PerUser, const std::string& Name, const std::string& Value) {
    WriteStoredText(PerUser, Name, Value);
}

std::string ReadAppSetting(bool PerUser, const std::string& Name, const std::string& Default) {
    const std::string text = ReadStoredText(PerUser, Name);
    return text.empty() ? Default : text;
}
