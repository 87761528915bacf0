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
// created when missing; a failure to create it is not reported.
std::string GetWorkFilePath(const std::string& FileName, const std::string& SubFolder,
                            bool CreateFolder);

// Copies Source to Dest, creating Dest's folder first. Throws Exception
// "Impossible de copier le fichier <Source> vers <Dest>" when the copy fails,
// also when Dest exists and Overwrite is false.
void CopyFileChecked(const std::string& Source, const std::string& Dest, bool Overwrite);
