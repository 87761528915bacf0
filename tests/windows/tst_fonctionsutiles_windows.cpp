// Path and file services on Windows: the executable name, the shell's
// special folders, the working path and the file copy, with drive letters
// and backslashes.
#include "TempFolder.h"
#include "TestSupport.h"
#include "UtilsCases.h"
#include "exceptions/Exception.h"
#include "utils/FonctionsUtiles.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The name under which this program must be built. The stem is also the folder that
// GetWorkFilePath takes when it gets no sub-folder, so the tests of the working path depend on it
// too.
const std::string ThisExe = "tst_utils_windows.exe";
const std::string ThisExeStem = "tst_utils_windows";

// The user's roaming application-data folder, from the profile folder that
// wine gives every process, not from the shell.
std::string RoamingAppData() {
    return Expanded("%USERPROFILE%\\AppData\\Roaming");
}

// Gives std::nullopt when the copy went through, otherwise the text of the Exception.
std::optional<std::string> CopyFailure(const std::string& source, const std::string& dest,
                                       bool overwrite) {
    return FailureOf<Exception>([&] { CopyFileChecked(source, dest, overwrite); });
}

// Only the fixed part of the message; IsCopyError checks what follows it.
std::string CopyError(const std::string& source, const std::string& dest) {
    return "Impossible de copier le fichier " + source + " vers " + dest;
}

// The copy's failure: its text, then after a colon the system's reason, on
// one line and without the full stop that ends the system's texts.
testing::AssertionResult IsCopyError(const std::optional<std::string>& failure,
                                     const std::string& source, const std::string& dest) {
    // A result of this type lets EXPECT_TRUE print the actual text next to the expected one, where
    // a bool would only say false.
    const std::string start = CopyError(source, dest) + ": ";
    if (!failure)
        return testing::AssertionFailure() << "no failure";
    // substr throws when it starts past the end. With the smaller of the two lengths a message
    // that is too short gives an empty reason, which the next test refuses.
    const std::string reason = failure->substr(std::min(start.size(), failure->size()));
    // rfind from position 0 can match only at the very start, so it is a test for a prefix. The
    // check for an empty reason must stay before back(), which needs at least one character.
    if (failure->rfind(start, 0) != 0 || reason.empty() ||
        reason.find_first_of("\r\n") != std::string::npos || reason.back() == '.')
        return testing::AssertionFailure()
               << '"' << *failure << "\" is not " << start << "<reason>";
    return testing::AssertionSuccess();
}

// Serves every table here whose row has a `name`; TestName turns that text into the name of the
// test.
template <typename Row> std::string RowName(const testing::TestParamInfo<Row>& info) {
    return TestName(info.param.name);
}

// Makes `folder` the current folder for one test.
class CurrentFolderScope {
public:
    explicit CurrentFolderScope(const std::string& folder) {
        // The buffer has room for the longest path Windows handles. The call returns the length
        // without the final null, and the resize cuts the string to it.
        std::wstring previous(32768, L'\0');
        previous.resize(GetCurrentDirectoryW(static_cast<DWORD>(previous.size()), previous.data()));
        FPrevious = std::move(previous);
        SetCurrentDirectoryW(Wide(folder).c_str());
    }
    // Windows doesn't remove a folder that is the current one of a process. An object of this
    // class must therefore be declared after the TempFolder it points into, so that it goes first.
    ~CurrentFolderScope() { SetCurrentDirectoryW(FPrevious.c_str()); }
    CurrentFolderScope(const CurrentFolderScope&) = delete;
    CurrentFolderScope& operator=(const CurrentFolderScope&) = delete;

private:
    std::wstring FPrevious;
};

// The shell's folders come from the user's "User Shell Folders" key. This
// empties one of its values, so that the shell has no such folder, and puts
// the value back when it goes.
class ShellFolderRemoved {
public:
    // Each step that fails ends the constructor early and leaves Emptied() false. Nothing is
    // thrown, so a test has to check Emptied() before it relies on the missing folder.
    explicit ShellFolderRemoved(const wchar_t* valueName) : FName(valueName) {
        if (RegOpenKeyExW(HKEY_CURRENT_USER, UserShellFolders, 0, KEY_ALL_ACCESS, &FKey) !=
            ERROR_SUCCESS) {
            // Back to null, so that the destructor doesn't close a key that was never opened.
            FKey = nullptr;
            return;
        }
        DWORD size = 0;
        // The first call has no buffer and only asks for the size; the second one fetches the
        // bytes.
        if (RegQueryValueExW(FKey, FName, nullptr, &FType, nullptr, &size) != ERROR_SUCCESS)
            return;
        FSaved.resize(size);
        if (RegQueryValueExW(FKey, FName, nullptr, &FType, FSaved.data(), &size) != ERROR_SUCCESS)
            return;
        const wchar_t empty[] = L"";
        // The size counts the final null, as the registry wants it for texts: the empty string
        // takes the 2 bytes of one wide character. Only a successful write sets FEmptied, and with
        // it the duty to restore.
        FEmptied =
            RegSetValueExW(FKey, FName, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(empty),
                           sizeof empty) == ERROR_SUCCESS;
    }
    ~ShellFolderRemoved() {
        // Writes the saved bytes back with their saved type, so the value returns just as it was,
        // with any %VARIABLE% in it still not expanded. When nothing was emptied, nothing is
        // written.
        if (FEmptied)
            RegSetValueExW(FKey, FName, 0, FType, FSaved.data(), static_cast<DWORD>(FSaved.size()));
        if (FKey != nullptr)
            RegCloseKey(FKey);
    }
    // A copy would restore the value and close the key a second time.
    ShellFolderRemoved(const ShellFolderRemoved&) = delete;
    ShellFolderRemoved& operator=(const ShellFolderRemoved&) = delete;

    bool Emptied() const { return FEmptied; }

private:
    static constexpr wchar_t UserShellFolders[] =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    // Only the pointer is kept, and the destructor uses it again, so the name must outlive the
    // object. The tests pass literals.
    const wchar_t* FName;
    HKEY FKey = nullptr;
    DWORD FType = REG_NONE;
    std::vector<BYTE> FSaved;
    bool FEmptied = false;
};

} // namespace

// --- CombinePath ---

struct Combination {
    const char* name;
    std::string folder;
    std::string fileName;
    std::string expected;
};

class FonctionsUtilesCombinePath : public testing::TestWithParam<Combination> {};

TEST_P(FonctionsUtilesCombinePath, JoinsWithOneBackslash) {
    const auto& row = GetParam();
    // The rows fix three rules. An empty part gives the other one unchanged, so no separator is
    // added to C:\a alone. A final slash counts as a separator as much as a backslash does.
    // Separators already there are kept: a folder that ends in two backslashes still has both in
    // the result.
    EXPECT_EQ(CombinePath(row.folder, row.fileName), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, FonctionsUtilesCombinePath,
    testing::Values(Combination{"empty folder", "", "x", "x"},
                    Combination{"empty file name", "C:\\a", "", "C:\\a"},
                    Combination{"empty file name, folder ending in a backslash", "C:\\a\\", "",
                                "C:\\a\\"},
                    Combination{"both empty", "", "", ""},
                    Combination{"folder without separator", "C:\\a", "b", "C:\\a\\b"},
                    Combination{"folder ending in a backslash", "C:\\a\\", "b", "C:\\a\\b"},
                    Combination{"folder ending in a slash", "C:/a/", "b", "C:/a/b"},
                    Combination{"drive root", "C:\\", "b", "C:\\b"},
                    Combination{"drive alone takes a backslash", "C:", "b", "C:\\b"},
                    Combination{"network share", "\\\\serveur\\partage", "b.gbk",
                                "\\\\serveur\\partage\\b.gbk"},
                    Combination{"relative parts", "a", "b\\c.txt", "a\\b\\c.txt"},
                    Combination{"only the last character counts", "C:\\a\\\\", "b", "C:\\a\\\\b"}),
    RowName<Combination>);

// --- GetExeName ---

TEST(FonctionsUtiles, ExeNameOfThisProgram) {
    // The argument says whether the extension is dropped.
    EXPECT_EQ(GetExeName(false), ThisExe);
    EXPECT_EQ(GetExeName(true), ThisExeStem);
}

// `path` has exactly one folder before the file name, because the test makes only that one level.
struct RenamedCopy {
    const char* name;
    std::string path; // inside a folder of drive C:
    std::string withExtension;
    std::string withoutExtension;
};

class FonctionsUtilesExeName : public testing::TestWithParam<RenamedCopy> {};

// The name is tried on a real copy of this program, started in the mode
// where it only prints its names.
TEST_P(FonctionsUtilesExeName, OfRenamedCopy) {
    const auto& row = GetParam();
    const TempFolder temp;
    const std::string copy = temp.File(row.path);
    // Everything before the last backslash is the folder. CreateDirectoryW makes just the last
    // level of a path, which is enough for rows such as Outils\my.tool.exe.
    ASSERT_TRUE(CreateDirectoryW(Wide(copy.substr(0, copy.find_last_of('\\'))).c_str(), nullptr));
    // TRUE makes the copy fail when the target exists, so what gets started is surely the copy
    // made here.
    ASSERT_TRUE(CopyFileW(Wide(ThisProgramPath()).c_str(), Wide(copy).c_str(), TRUE));

    // The copy is a process of its own, so it finds its own file name and not that of the running
    // test.
    const ProgramRun run = RunProgram(copy, {PrintExeNamesMode});
    EXPECT_EQ(run.exitCode, 0u);
    // The first line has the extension, the second has not. For my.tool.exe they are my.tool.exe
    // and my.tool, so only the last full stop counts. In dir.with.dots\plainname the full stops
    // belong to the folder and must cut nothing.
    EXPECT_EQ(run.output, row.withExtension + "\n" + row.withoutExtension + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Windows, FonctionsUtilesExeName,
    testing::Values(RenamedCopy{"two full stops", "Outils\\my.tool.exe", "my.tool.exe", "my.tool"},
                    RenamedCopy{"no full stop, folder with full stops", "dir.with.dots\\plainname",
                                "plainname", "plainname"},
                    RenamedCopy{"blank in the name", "Outils\\Sauve Restaure.exe",
                                "Sauve Restaure.exe", "Sauve Restaure"},
                    RenamedCopy{"accented name", "Outils\\sauvé.exe", "sauvé.exe", "sauvé"}),
    RowName<RenamedCopy>);

// --- GetSpecialFolder ---

struct SpecialFolder {
    // One row for each kind; the last two rows cast numbers outside the list of kinds and expect
    // the empty string instead of an error.
    const char* name;
    FolderKind kind;
    std::string expected; // with %VARIABLE% references; empty: no folder
};

class FonctionsUtilesSpecialFolder : public testing::TestWithParam<SpecialFolder> {};

TEST_P(FonctionsUtilesSpecialFolder, UnderWine) {
    const auto& row = GetParam();
    // The references are expanded when the test runs, so the table holds for any user name.
    EXPECT_EQ(GetSpecialFolder(row.kind), Expanded(row.expected));
}

// What wine gives for each kind, in terms of the profile folders it names in
// the environment: USERPROFILE (C:\users\<user>), PUBLIC (C:\users\Public),
// ProgramData, ProgramFiles and windir.
INSTANTIATE_TEST_SUITE_P(
    Windows, FonctionsUtilesSpecialFolder,
    testing::Values(
        SpecialFolder{"AppData", FolderKind::AppData, "%USERPROFILE%\\AppData\\Roaming"},
        // Wine keeps no favourites for all users: the user's own folder.
        SpecialFolder{"CommonFavorites", FolderKind::CommonFavorites, "%USERPROFILE%\\Favorites"},
        SpecialFolder{"CommonStartMenu", FolderKind::CommonStartMenu,
                      "%ProgramData%\\Microsoft\\Windows\\Start Menu"},
        SpecialFolder{"CommonPrograms", FolderKind::CommonPrograms,
                      "%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs"},
        SpecialFolder{"CommonStartup", FolderKind::CommonStartup,
                      "%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp"},
        SpecialFolder{"CommonDesktopDirectory", FolderKind::CommonDesktopDirectory,
                      "%PUBLIC%\\Desktop"},
        SpecialFolder{"Cookies", FolderKind::Cookies,
                      "%USERPROFILE%\\AppData\\Local\\Microsoft\\Windows\\INetCookies"},
        SpecialFolder{"Desktop", FolderKind::Desktop, "%USERPROFILE%\\Desktop"},
        SpecialFolder{"DesktopDirectory", FolderKind::DesktopDirectory, "%USERPROFILE%\\Desktop"},
        SpecialFolder{"Favorites", FolderKind::Favorites, "%USERPROFILE%\\Favorites"},
        SpecialFolder{"Fonts", FolderKind::Fonts, "%windir%\\Fonts"},
        SpecialFolder{"History", FolderKind::History,
                      "%USERPROFILE%\\AppData\\Local\\Microsoft\\Windows\\History"},
        SpecialFolder{"InternetCache", FolderKind::InternetCache,
                      "%USERPROFILE%\\AppData\\Local\\Microsoft\\Windows\\INetCache"},
        SpecialFolder{"NetHood", FolderKind::NetHood,
                      "%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Network Shortcuts"},
        // Wine's item list of the documents folder turns into a path with a
        // final backslash; Windows gives none. Documents, the same folder by
        // the other route, has none under wine either.
        SpecialFolder{"Personal", FolderKind::Personal, "%USERPROFILE%\\Documents\\"},
        SpecialFolder{"PrintHood", FolderKind::PrintHood,
                      "%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Printer Shortcuts"},
        SpecialFolder{"Programs", FolderKind::Programs,
                      "%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
        SpecialFolder{"Recent", FolderKind::Recent,
                      "%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Recent"},
        SpecialFolder{"SendTo", FolderKind::SendTo,
                      "%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\SendTo"},
        SpecialFolder{"StartMenu", FolderKind::StartMenu,
                      "%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu"},
        SpecialFolder{
            "Startup", FolderKind::Startup,
            "%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp"},
        SpecialFolder{"Templates", FolderKind::Templates,
                      "%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Templates"},
        SpecialFolder{"Documents", FolderKind::Documents, "%USERPROFILE%\\Documents"},
        SpecialFolder{"CommonAppData", FolderKind::CommonAppData, "%ProgramData%"},
        SpecialFolder{"LocalAppData", FolderKind::LocalAppData, "%USERPROFILE%\\AppData\\Local"},
        SpecialFolder{"ProgramFiles", FolderKind::ProgramFiles, "%ProgramFiles%"},
        SpecialFolder{"CommonDocuments", FolderKind::CommonDocuments, "%PUBLIC%\\Documents"},
        SpecialFolder{"past the last kind", static_cast<FolderKind>(27), ""},
        SpecialFolder{"before the first kind", static_cast<FolderKind>(-1), ""}),
    RowName<SpecialFolder>);

// Both routes answer the empty string when the shell has no such folder.
TEST(FonctionsUtiles, SpecialFolderEmptyWhenTheShellHasNone) {
    {
        // AppData and Local AppData are the names of the registry values. The inner block sets how
        // long they stay empty: at its end both are put back.
        const ShellFolderRemoved roaming(L"AppData");
        const ShellFolderRemoved local(L"Local AppData");
        // Without this check a registry that refused the change would look like a wrong answer of
        // GetSpecialFolder.
        ASSERT_TRUE(roaming.Emptied() && local.Emptied());
        EXPECT_EQ(GetSpecialFolder(FolderKind::AppData), "");
        EXPECT_EQ(GetSpecialFolder(FolderKind::LocalAppData), "");
        // A folder whose value was left alone is still found, so the empty answers come from the
        // emptied values and not from a shell that fails altogether.
        EXPECT_EQ(GetSpecialFolder(FolderKind::Desktop), Expanded("%USERPROFILE%\\Desktop"));
    }
    // After the block the folders must be found again. This would fail if a value had not been
    // restored, or if GetSpecialFolder went on giving the earlier empty answer.
    EXPECT_EQ(GetSpecialFolder(FolderKind::AppData), RoamingAppData());
    EXPECT_EQ(GetSpecialFolder(FolderKind::LocalAppData),
              Expanded("%USERPROFILE%\\AppData\\Local"));
}

// --- GetWorkFilePath ---

struct WorkPath {
    // An empty `subFolder` stands for the program's own name, an empty `fileName` asks for the
    // folder itself. `folderExists` is the state expected after the call.
    const char* name;
    std::string fileName;
    std::string subFolder;
    bool createFolder;
    std::string expected; // under the roaming application-data folder
    bool folderExists;
};

class FonctionsUtilesWorkFilePath : public testing::TestWithParam<WorkPath> {
protected:
    // The first folder of the row under AppData, made by no one else.
    std::string TopFolder() const {
        // The same choice as GetWorkFilePath is expected to make for an empty sub-folder.
        const std::string& sub = GetParam().subFolder.empty() ? ThisExeStem : GetParam().subFolder;
        // Takes the part before the first backslash: a\b gives a, and Sub, which has none, stays
        // whole as find returns npos. Removing that first folder takes the rest of the chain with
        // it.
        return RoamingAppData() + "\\" + sub.substr(0, sub.find('\\'));
    }
    // Needed before the test as well: a folder left by a run that was stopped would make the rows
    // fail that expect none.
    void SetUp() override { RemoveAll(TopFolder()); }
    void TearDown() override { RemoveAll(TopFolder()); }
};

TEST_P(FonctionsUtilesWorkFilePath, InRoamingAppData) {
    const auto& row = GetParam();
    const std::string path = GetWorkFilePath(row.fileName, row.subFolder, row.createFolder);
    EXPECT_EQ(path, RoamingAppData() + "\\" + row.expected);

    // With a file name the folder is all before the last backslash; without one the path itself is
    // the folder.
    const std::string folder = row.fileName.empty() ? path : path.substr(0, path.rfind('\\'));
    EXPECT_EQ(IsDirectory(folder), row.folderExists);
    // Only the folder is made, never the file.
    if (!row.fileName.empty()) {
        EXPECT_FALSE(Exists(path));
    }
}

// The rows without creation expect the same path as those with it, so the flag changes only what
// is made on disk. For the folder alone the path has no final backslash.
INSTANTIATE_TEST_SUITE_P(
    Windows, FonctionsUtilesWorkFilePath,
    testing::Values(WorkPath{"working file, folder made", "_temp.gbk", "", true,
                             ThisExeStem + "\\_temp.gbk", true},
                    WorkPath{"working file, folder not made", "_temp.gbk", "", false,
                             ThisExeStem + "\\_temp.gbk", false},
                    WorkPath{"folder alone, not made", "", "Sub", false, "Sub", false},
                    WorkPath{"folder alone, made", "", "Sub", true, "Sub", true},
                    WorkPath{"chain of sub-folders made", "f.txt", "a\\b", true, "a\\b\\f.txt",
                             true},
                    WorkPath{"accented sub-folder made", "_temp.gbk", "Sauvé à part", true,
                             "Sauvé à part\\_temp.gbk", true}),
    RowName<WorkPath>);

TEST(FonctionsUtiles, WorkFilePathSecondCallCreatesNothing) {
    const std::string folder = RoamingAppData() + "\\" + ThisExeStem;
    RemoveAll(folder);
    // Listed after the removal, so that the program's folder is missing from it and can be added
    // to the expected list below.
    const auto before = EntriesOf(RoamingAppData());

    const std::string first = GetWorkFilePath("_temp.gbk", "", true);
    EXPECT_EQ(first, folder + "\\_temp.gbk");
    ASSERT_TRUE(IsDirectory(folder));
    // A file of our own in the folder shows whether the second call leaves it alone: a folder made
    // anew would have lost it.
    WriteWholeFile(folder + "\\kept.txt", "kept");

    EXPECT_EQ(GetWorkFilePath("_temp.gbk", "", true), first);
    // What was there before plus exactly one new entry. The name is added at the end and the list
    // sorted again, to match the order in which EntriesOf gives its names.
    auto expected = before;
    expected.push_back(ThisExeStem);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(EntriesOf(RoamingAppData()), expected);
    EXPECT_EQ(EntriesOf(folder), std::vector<std::string>{"kept.txt"});
    EXPECT_EQ(ReadWholeFile(folder + "\\kept.txt"), "kept");
    RemoveAll(folder);
}

// With no application-data folder the working path is relative, and its
// folder is made in the current folder.
TEST(FonctionsUtiles, WorkFilePathWithoutAppData) {
    // The order of these three matters, as they go in reverse: first the registry value is
    // restored, then the former current folder, and only then is the temporary folder removed.
    const TempFolder temp;
    const CurrentFolderScope current(temp.Path());
    const ShellFolderRemoved roaming(L"AppData");
    ASSERT_TRUE(roaming.Emptied());

    // No drive and no leading backslash: the path starts with the program's own folder and so
    // depends on the current folder.
    EXPECT_EQ(GetWorkFilePath("_temp.gbk", "", true), ThisExeStem + "\\_temp.gbk");
    EXPECT_TRUE(IsDirectory(temp.File(ThisExeStem)));
}

TEST(FonctionsUtiles, WorkFilePathIgnoresFolderCreationFailure) {
    // A file stands where the first folder of the chain would have to be, so blocker\Sub can't be
    // made.
    const std::string blocker = RoamingAppData() + "\\blocker";
    WriteWholeFile(blocker, "not a folder");

    std::string path;
    // Catches std::exception and not just the program's Exception, so that an error of the
    // standard library's file functions would be noticed too. The path is assigned inside the
    // lambda and read after it.
    EXPECT_EQ(FailureOf<std::exception>(
                  [&] { path = GetWorkFilePath("_temp.gbk", "blocker\\Sub", true); }),
              std::nullopt);
    // The caller still gets the full path, just as if the folder had been made; the missing folder
    // shows only when the file is used.
    EXPECT_EQ(path, blocker + "\\Sub\\_temp.gbk");
    EXPECT_EQ(ReadWholeFile(blocker), "not a folder");
    RemoveAll(blocker);
}

// --- CopyFileChecked ---

// The table that every platform shares.
class FonctionsUtilesCopy : public testing::TestWithParam<UtilsCases::Copy> {};

// `targetExists` and `overwrite` set the scene, `fails` says what must come of it.
TEST_P(FonctionsUtilesCopy, OverwritesOnlyWhenAsked) {
    const auto& row = GetParam();
    const TempFolder temp;
    const std::string source = temp.File("source.gbk");
    const std::string dest = temp.File("dest.gbk");
    WriteWholeFile(source, "new content");
    if (row.targetExists)
        WriteWholeFile(dest, "old");

    const auto failure = CopyFailure(source, dest, row.overwrite);
    // A failure has to name both paths and give a reason; a success has to raise nothing at all.
    if (row.fails)
        EXPECT_TRUE(IsCopyError(failure, source, dest));
    else
        EXPECT_EQ(failure, std::nullopt);
    // A row that fails expects the old contents, so it must be one where the target exists.
    EXPECT_EQ(ReadWholeFile(dest), row.fails ? "old" : "new content");
    EXPECT_EQ(ReadWholeFile(source), "new content");
}

INSTANTIATE_TEST_SUITE_P(Shared, FonctionsUtilesCopy, testing::ValuesIn(UtilsCases::Copies()),
                         RowName<UtilsCases::Copy>);

class FonctionsUtilesCopyFailure : public testing::TestWithParam<UtilsCases::CopyFailure> {};

// The rows name their source and target in terms of the three entries made here: the file
// source.txt, the file blocker and the empty folder. Renaming one of them means changing the
// shared table too.
TEST_P(FonctionsUtilesCopyFailure, RaisesAndChangesNothing) {
    const auto& row = GetParam();
    const TempFolder temp;
    WriteWholeFile(temp.File("source.txt"), "content");
    WriteWholeFile(temp.File("blocker"), "blocker");
    ASSERT_TRUE(CreateDirectoryW(Wide(temp.File("folder")).c_str(), nullptr));
    const auto before = FilesIn(temp.Path());

    const std::string source = temp.File(row.source);
    const std::string dest = temp.File(row.dest);
    // Overwriting is allowed, so an existing target can't be the cause; the failure must come from
    // the paths themselves.
    EXPECT_TRUE(IsCopyError(CopyFailure(source, dest, true), source, dest));

    EXPECT_EQ(FilesIn(temp.Path()), before);
    EXPECT_EQ(ReadWholeFile(temp.File("source.txt")), "content");
    EXPECT_EQ(ReadWholeFile(temp.File("blocker")), "blocker");
    // The folder is looked into separately, to catch a partial copy left inside it.
    EXPECT_TRUE(EntriesOf(temp.File("folder")).empty());
}

INSTANTIATE_TEST_SUITE_P(Shared, FonctionsUtilesCopyFailure,
                         testing::ValuesIn(UtilsCases::CopyFailures()),
                         RowName<UtilsCases::CopyFailure>);

// Full paths with a drive letter; the folders on the way are made.
struct CopyTarget {
    // Both paths start with their own separator, because the test appends them directly to the
    // folder's path.
    const char* name;
    std::string dest;    // inside the temporary folder, as given to the copy
    std::string landsAt; // inside the temporary folder, with backslashes
};

class FonctionsUtilesCopyTarget : public testing::TestWithParam<CopyTarget> {};

TEST_P(FonctionsUtilesCopyTarget, MakesTheFoldersAndCopies) {
    const auto& row = GetParam();
    const TempFolder temp;
    const std::string source = temp.File("source.gbk");
    WriteWholeFile(source, "content");
    const std::string dest = temp.Path() + row.dest;
    // Makes sure that the row really tests a path with a drive letter; on another drive the test
    // stops here.
    ASSERT_EQ(dest.substr(0, 3), "C:\\");

    // Overwriting isn't allowed, yet the copy must succeed, since nothing exists at the target.
    EXPECT_EQ(CopyFailure(source, dest, false), std::nullopt);
    EXPECT_EQ(ReadWholeFile(temp.Path() + row.landsAt), "content");
}

// `dest` is what the copy receives, `landsAt` where the file must be found. The path
// \a\..\b\.\copy.gbk goes into a and out again, so the file ends in \b. Slashes and backslashes
// may be mixed within one path.
INSTANTIATE_TEST_SUITE_P(
    Windows, FonctionsUtilesCopyTarget,
    testing::Values(
        CopyTarget{"folder exists", "\\copy.gbk", "\\copy.gbk"},
        CopyTarget{"chain of missing folders", "\\a\\b\\c\\copy.gbk", "\\a\\b\\c\\copy.gbk"},
        CopyTarget{"slashes", "/a/b/copy.gbk", "\\a\\b\\copy.gbk"},
        CopyTarget{"slashes and backslashes", "\\a/b\\c/copy.gbk", "\\a\\b\\c\\copy.gbk"},
        CopyTarget{"dots in the folders", "\\a\\..\\b\\.\\copy.gbk", "\\b\\copy.gbk"},
        CopyTarget{"accents and the euro sign", "\\Sauvé à 5 €\\copie é.gbk",
                   "\\Sauvé à 5 €\\copie é.gbk"}),
    RowName<CopyTarget>);

// Relative targets land in the current folder; a bare file name has no folder
// to make, and that raises nothing.
struct RelativeTarget {
    const char* name;
    std::string dest;
    std::string landsAt; // inside the temporary folder
};

class FonctionsUtilesCopyRelative : public testing::TestWithParam<RelativeTarget> {};

TEST_P(FonctionsUtilesCopyRelative, LandsInTheCurrentFolder) {
    const auto& row = GetParam();
    const TempFolder temp;
    const std::string source = temp.File("source.gbk");
    WriteWholeFile(source, "content");
    // The current folder lies one level below the temporary one, so that the row with a parent
    // folder stays inside what is removed at the end.
    ASSERT_TRUE(CreateDirectoryW(Wide(temp.File("current")).c_str(), nullptr));
    // Declared after `temp`, so that the former current folder is back before the temporary one is
    // removed. The source is a full path and isn't affected by the change.
    const CurrentFolderScope current(temp.File("current"));

    EXPECT_EQ(CopyFailure(source, row.dest, false), std::nullopt);
    EXPECT_EQ(ReadWholeFile(temp.File(row.landsAt)), "content");
}

INSTANTIATE_TEST_SUITE_P(
    Windows, FonctionsUtilesCopyRelative,
    testing::Values(RelativeTarget{"bare file name", "copy.gbk", "current\\copy.gbk"},
                    // The current folder of drive C: is the current folder itself.
                    RelativeTarget{"drive and bare file name", "C:copy.gbk", "current\\copy.gbk"},
                    RelativeTarget{"drive and relative folders", "C:sub\\copy.gbk",
                                   "current\\sub\\copy.gbk"},
                    RelativeTarget{"relative folders", "sub\\deeper\\copy.gbk",
                                   "current\\sub\\deeper\\copy.gbk"},
                    RelativeTarget{"parent folder", "..\\up\\copy.gbk", "up\\copy.gbk"}),
    RowName<RelativeTarget>);
