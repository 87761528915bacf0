#pragma once

#include <string>

// Path and file services of the program: its own executable name, the user's
// special folders, the per-user working folder and a file copy that reports
// failure. Every text is UTF-8 (the ANSI code page on Windows). Nothing is
// cached: every call asks the system afresh.

// The special folders, numbered 0 to 26 in this fixed order.
// Kinds 0 to 21 go through the shell's item-list route, 22 to 26 through its
// folder-path route; Personal and Documents are the same folder.
enum class FolderKind {
    AppData = 0,
    CommonFavorites = 1,
    CommonStartMenu = 2,
    CommonPrograms = 3,
    CommonStartup = 4,
    CommonDesktopDirectory = 5,
    Cookies = 6,
    Desktop = 7,
    DesktopDirectory = 8,
    Favorites = 9,
    Fonts = 10,
    History = 11,
    InternetCache = 12,
    NetHood = 13,
    Personal = 14,
    PrintHood = 15,
    Programs = 16,
    Recent = 17,
    SendTo = 18,
    StartMenu = 19,
    Startup = 20,
    Templates = 21,
    Documents = 22,
    CommonAppData = 23,
    LocalAppData = 24,
    ProgramFiles = 25,
    CommonDocuments = 26,
};

// The file name of the running executable, without its last extension when
// asked.
std::string GetExeName(bool WithoutExtension);

// Folder and FileName joined by exactly one separator, or the one of them
// that is not empty.
std::string CombinePath(const std::string& Folder, const std::string& FileName);

// The path of that special folder, or the empty string when the system has
// none. Never throws.
std::string GetSpecialFolder(FolderKind Kind);

// FileName inside SubFolder of the AppData folder; an empty SubFolder stands
// for the executable name without extension. With CreateFolder the folder is
// created when missing, closed to other users (0700 on Linux); a failure to
// create it is not reported.
std::string GetWorkFilePath(const std::string& FileName, const std::string& SubFolder,
                            bool CreateFolder);

// Copies Source to Dest, creating Dest's folder first; on Linux the copy is
// the user's alone (0600), or its group's too in a setgid folder (0640 under
// the umask). Throws Exception
// "Impossible de copier le fichier <Source> vers <Dest>: <why>" when the copy
// fails, also when Dest exists and Overwrite is false; <why> is the system's
// text for the first failing call ("No such file or directory"; on Windows
// the text of GetLastError's code).
void CopyFileChecked(const std::string& Source, const std::string& Dest, bool Overwrite);

// CopyFileChecked with Overwrite, for a working copy that is read at once and
// deleted: it returns without waiting for the copy to reach the disk. On
// Linux the database server's account may read it through the group class
// (exactly 0640), as it restores from it.
void CopyWorkingFile(const std::string& Source, const std::string& Dest);

// The program's remembered settings: named texts kept for the running
// executable, per user or for the whole machine. On Windows they are the
// REG_SZ values of the registry key "software\<executable name>" under
// HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE; elsewhere the [General] entries
// of the settings file software/<executable name>.ini under
// $XDG_CONFIG_HOME (~/.config) or, for the machine, under
// $SAVERESTORE_SYSCONFDIR (/etc/xdg).
//
// A store that this user cannot open with full access (read and replace),
// or cannot create, is no error: writes are skipped and reads give Default.

// Stores Value under Name, replacing any earlier value, and creates the store
// when missing. Throws ERegistryException "Echec à la définition des données
// pour '<Name>'" when the store is open but refuses the value.
void WriteAppSetting(bool PerUser, const std::string& Name, const std::string& Value);

// The text stored under Name, or Default when the store, the value or its text
// is missing or empty. Never creates anything. Throws ERegistryException
// "Type de données incorrect pour '<Name>'" when the value is not text, and
// "Echec à l'obtention des données pour '<Name>'" when it cannot be read.
std::string ReadAppSetting(bool PerUser, const std::string& Name, const std::string& Default);
