/*
 * Checks the path, executable-name, special-folder and file-copy helpers on Linux, comparing
 * results, error texts and what is left on disk. Tests driven by a table take their rows from the
 * slot of the same name ending in _data. File tests work in temporary folders, and the
 * environment, the current folder and the file size limit, which belong to the whole process, are
 * changed through scope objects. The program also has a second role: started with a marker
 * variable set, it prints its own names and stops, which lets a test run a renamed copy of it.
 */
#include "UtilsCases.h"
#include "exceptions/Exception.h"
#include "utils/FonctionsUtiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "EnvironmentScope.h"
#include "TestFiles.h"

#include <csignal>
#include <iostream>
#include <optional>
#include <sys/resource.h>
#include <vector>

// Qt Test keeps column values in QVariant, so a type that Qt does not know has to be declared as a
// metatype before addColumn and QFETCH use it. The macro specialises a Qt template and therefore
// stays outside any namespace.
Q_DECLARE_METATYPE(FolderKind)
Q_DECLARE_METATYPE(std::errc)

namespace {

// This test program's own name, as CMake builds it.
const QString ThisExe = QStringLiteral("tst_fonctionsutiles");

// When set, the program prints its two executable names and stops: that is
// how a copy of it under another name is asked for them.
const char PrintExeNamesVariable[] = "SR_PRINT_EXE_NAMES";

// Marks an environment variable that a table row leaves unset.
const QString Unset = EnvironmentScope::Unset;

// Both conversions go through UTF-8, so accented names such as "sauvé.exe" survive the trip to
// std::string and back.
QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

std::string toStd(const QString& text) {
    return text.toStdString();
}

using TestFiles::writeChecked;

// A file that cannot be read differs from every content compared with it.
QByteArray readFile(const QString& path) {
    return TestFiles::contentOf(path, "(unreadable)");
}

// The text of the Exception that the call throws; a null text when it throws
// none.
template <typename Call> QString failureOf(Call call) {
    // Only Exception is turned into text; another type passes through and fails the test. Qt
    // compares a null and an empty text as equal, so an Exception with an empty message would look
    // like no failure at all.
    try {
        call();
    } catch (const Exception& error) {
        return fromStd(error.what());
    }
    return QString();
}

// The copy's failure, with the system's text for `reason` after it.
QString copyFailure(const QString& source, const QString& dest, std::errc reason) {
    // The reason is looked up in the generic error category rather than written out here, so the
    // expected text follows the wording of the C++ library the tests run with.
    return "Impossible de copier le fichier " + source + " vers " + dest + ": " +
           fromStd(std::make_error_code(reason).message());
}

// Makes `folder` the current folder for one test.
class CurrentFolderScope {
public:
    // The old folder is read in the initialiser list, before the body changes it.
    explicit CurrentFolderScope(const QString& folder) : FPrevious(QDir::currentPath()) {
        QDir::setCurrent(folder);
    }
    CurrentFolderScope(const CurrentFolderScope&) = delete;
    CurrentFolderScope& operator=(const CurrentFolderScope&) = delete;
    // A failed QCOMPARE leaves the test by a plain return, so the way back has to be in a
    // destructor. Declared after a QTemporaryDir, the scope ends first, and that folder is no
    // longer the current one when it is removed.
    ~CurrentFolderScope() { QDir::setCurrent(FPrevious); }

private:
    QString FPrevious;
};

// Limits the size of the files this process writes, as a full disk would:
// a write past the limit fails with EFBIG instead of killing the process.
class FileSizeLimitScope {
public:
    // By default SIGXFSZ ends the process. It is ignored before the limit is lowered, so no write
    // can meet the limit while the signal still kills; std::signal returns the former handler for
    // the destructor.
    explicit FileSizeLimitScope(rlim_t bytes) : FPreviousHandler(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &FPrevious);
        // Only the soft limit is lowered. The hard limit stays as it was, because an ordinary
        // process could not raise it again and the destructor would then be unable to restore the
        // old value.
        const rlimit limit{bytes, FPrevious.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // A copy would put the limit and the handler back a second time, perhaps in the middle of
    // another scope.
    FileSizeLimitScope(const FileSizeLimitScope&) = delete;
    FileSizeLimitScope& operator=(const FileSizeLimitScope&) = delete;
    ~FileSizeLimitScope() {
        ::setrlimit(RLIMIT_FSIZE, &FPrevious);
        // The reverse of the constructor: the handler returns only after the limit is lifted.
        std::signal(SIGXFSZ, FPreviousHandler);
    }

private:
    rlimit FPrevious{};
    void (*FPreviousHandler)(int);
};

} // namespace

// Qt Test finds the tests through the private slots and runs them in the order declared. A table
// slot is tied to its test by name alone, so renaming one of the pair means renaming the other.
class TestFonctionsUtiles : public QObject {
    Q_OBJECT

private slots:
    void combinePath_data();
    void combinePath();
    void exeNameOfThisProgram();
    void exeNameOfRenamedCopy_data();
    void exeNameOfRenamedCopy();
    void specialFolder_data();
    void specialFolder();
    void specialFolderWithoutHome_data();
    void specialFolderWithoutHome();
    void workFilePath_data();
    void workFilePath();
    void workFilePathSecondCallCreatesNothing();
    void workFilePathWithoutDataFolder();
    void workFilePathIgnoresFolderCreationFailure();
    void copyFile_data();
    void copyFile();
    void copyFileFailures_data();
    void copyFileFailures();
    void copyFileCreatesMissingFolders();
    void copyFileTooLarge_data();
    void copyFileTooLarge();
    void copyFileRelativeTarget_data();
    void copyFileRelativeTarget();
};

void TestFonctionsUtiles::combinePath_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");

    // With an empty folder the name comes back alone. A separator put in front would turn the
    // relative "x" into "/x", a path from the root.
    QTest::newRow("empty folder") << ""
                                  << "x"
                                  << "x";
    // An empty name adds nothing, not even a separator: "/a" stays "/a", and in the next row "/a/"
    // keeps the one it has.
    QTest::newRow("empty file name") << "/a"
                                     << ""
                                     << "/a";
    QTest::newRow("empty file name, folder ending in /") << "/a/"
                                                         << ""
                                                         << "/a/";
    QTest::newRow("both empty") << ""
                                << ""
                                << "";
    QTest::newRow("folder without separator") << "/a"
                                              << "b"
                                              << "/a/b";
    QTest::newRow("folder ending in /") << "/a/"
                                        << "b"
                                        << "/a/b";
    QTest::newRow("root folder") << "/"
                                 << "b"
                                 << "/b";
    QTest::newRow("relative folder") << "a"
                                     << "b/c.txt"
                                     << "a/b/c.txt";
    // The folder already ends in '/', so the name is simply appended. The doubled separator is not
    // tidied up: "/a//" and "b" give "/a//b".
    QTest::newRow("only the last character counts") << "/a//"
                                                    << "b"
                                                    << "/a//b";
    // Neither ':' nor '\\' counts as a separator at the end of the folder, so a '/' still goes in
    // after them, in this row and the next.
    QTest::newRow("colon is an ordinary character") << "C:"
                                                    << "b"
                                                    << "C:/b";
    QTest::newRow("backslash is an ordinary character") << "a\\"
                                                        << "b"
                                                        << "a\\/b";
}

void TestFonctionsUtiles::combinePath() {
    QFETCH(QString, folder);
    QFETCH(QString, fileName);
    QFETCH(QString, expected);
    QCOMPARE(fromStd(CombinePath(toStd(folder), toStd(fileName))), expected);
}

// The name has no full stop, so asking for it without its extension changes nothing. The test
// depends on ThisExe matching the name of the built program.
void TestFonctionsUtiles::exeNameOfThisProgram() {
    QCOMPARE(fromStd(GetExeName(false)), ThisExe);
    QCOMPARE(fromStd(GetExeName(true)), ThisExe);
}

void TestFonctionsUtiles::exeNameOfRenamedCopy_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("withExtension");
    QTest::addColumn<QString>("withoutExtension");

    // Only the part from the last full stop on is the extension: "my.tool.exe" becomes "my.tool",
    // not "my".
    QTest::newRow("two full stops") << "outils"
                                    << "my.tool.exe"
                                    << "my.tool.exe"
                                    << "my.tool";
    // The full stops of the folder must not be taken for an extension of the file. A cut made on
    // the whole path would end inside "dir.with.dots".
    QTest::newRow("no full stop, folder with full stops") << "dir.with.dots"
                                                          << "plainname"
                                                          << "plainname"
                                                          << "plainname";
    QTest::newRow("colons belong to the name") << "c:outils"
                                               << "name:with:colon.bin"
                                               << "name:with:colon.bin"
                                               << "name:with:colon";
    // The leading full stop is also the last one, so the whole name counts as extension and
    // nothing is left before it.
    QTest::newRow("only a leading full stop") << "outils"
                                              << ".hidden"
                                              << ".hidden"
                                              << "";
    QTest::newRow("accented name") << "outils"
                                   << "sauvé.exe"
                                   << "sauvé.exe"
                                   << "sauvé";
}

// /proc/self/exe resolves links, so the name is tried on a real copy of this
// program, started in the mode where it only prints its names.
void TestFonctionsUtiles::exeNameOfRenamedCopy() {
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, withExtension);
    QFETCH(QString, withoutExtension);

    QTemporaryDir temp;
    QVERIFY(QDir(temp.path()).mkpath(folder));
    const QString copy = temp.filePath(folder + "/" + name);
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));

    QProcess child;
    // The child starts from a copy of the full environment, since it may need variables such as
    // the library search path to start at all; only the marker is added.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(PrintExeNamesVariable, "1");
    child.setProcessEnvironment(environment);
    child.start(copy, {});
    // The wait is bounded at 60000 ms, one minute, so a child that hangs fails the row instead of
    // blocking the run.
    QVERIFY2(child.waitForFinished(60000), qPrintable(child.errorString()));
    QCOMPARE(child.exitCode(), 0);

    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n');
    // Each name ends with a line feed, so two names split into three pieces, the last one empty.
    // For ".hidden" the pieces are ".hidden", "" and "": an empty name still has its line.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], withExtension);
    QCOMPARE(lines[1], withoutExtension);
}

// The whole table of folder kinds, with every XDG variable pointing into a
// temporary folder: each kind must come from its own variable.
void TestFonctionsUtiles::specialFolder_data() {
    QTest::addColumn<FolderKind>("kind");
    QTest::addColumn<QString>("expected");

    // The expected paths are relative to the test's temporary folder, and an empty one means that
    // the kind has no folder. Several kinds share a folder, as AppData and LocalAppData do here.
    QTest::newRow("AppData") << FolderKind::AppData << "data";
    QTest::newRow("LocalAppData") << FolderKind::LocalAppData << "data";
    QTest::newRow("CommonAppData") << FolderKind::CommonAppData << "sysdata";
    QTest::newRow("Desktop") << FolderKind::Desktop << "home/Desktop";
    QTest::newRow("DesktopDirectory") << FolderKind::DesktopDirectory << "home/Desktop";
    // This name can only come from the user-dirs.dirs file that the test writes. Desktop and
    // Public have no entry in that file and are expected under their usual names in the home
    // folder.
    QTest::newRow("Personal") << FolderKind::Personal << "home/Mes documents";
    QTest::newRow("Documents") << FolderKind::Documents << "home/Mes documents";
    QTest::newRow("CommonDocuments") << FolderKind::CommonDocuments << "home/Public";
    QTest::newRow("Templates") << FolderKind::Templates << "home/Modèles";
    QTest::newRow("Fonts") << FolderKind::Fonts << "data/fonts";
    QTest::newRow("Programs") << FolderKind::Programs << "data/applications";
    QTest::newRow("StartMenu") << FolderKind::StartMenu << "data/applications";
    QTest::newRow("CommonPrograms") << FolderKind::CommonPrograms << "sysdata/applications";
    QTest::newRow("CommonStartMenu") << FolderKind::CommonStartMenu << "sysdata/applications";
    QTest::newRow("Startup") << FolderKind::Startup << "config/autostart";
    QTest::newRow("CommonStartup") << FolderKind::CommonStartup << "sysconfig/autostart";

    for (const FolderKind kind :
         {FolderKind::CommonFavorites, FolderKind::CommonDesktopDirectory, FolderKind::Cookies,
          FolderKind::Favorites, FolderKind::History, FolderKind::InternetCache,
          FolderKind::NetHood, FolderKind::PrintHood, FolderKind::Recent, FolderKind::SendTo,
          FolderKind::ProgramFiles}) {
        // The number of the kind goes into the row's name, which keeps the eleven rows apart in
        // the test log.
        QTest::addRow("none for kind %d", static_cast<int>(kind)) << kind << "";
    }
    // The rows above cover 27 kinds, 16 named and 11 from the loop. A value outside the list must
    // give an empty path too, not an error.
    QTest::newRow("out of range") << static_cast<FolderKind>(27) << "";
}

void TestFonctionsUtiles::specialFolder() {
    QFETCH(FolderKind, kind);
    QFETCH(QString, expected);

    QTemporaryDir temp;
    QVERIFY(QDir(temp.path()).mkpath("config"));
    // The file has to lie in the folder that XDG_CONFIG_HOME is given below. Its paths start with
    // $HOME, so the expected result also shows that the reference is expanded.
    writeChecked(temp.filePath("config/user-dirs.dirs"),
                 "XDG_DOCUMENTS_DIR=\"$HOME/Mes documents\"\n"
                 "XDG_TEMPLATES_DIR=\"$HOME/Modèles\"\n");
    EnvironmentScope environment;
    // The home, data and system folders are named but never made here: the answer is expected
    // whether or not the folder exists.
    environment.set("HOME", temp.filePath("home"));
    environment.set("XDG_DATA_HOME", temp.filePath("data"));
    environment.set("XDG_CONFIG_HOME", temp.filePath("config"));
    // These two variables hold lists separated by colons. The expected paths lie in the first
    // entry, and the second is there to show that it is not the one taken.
    environment.set("XDG_DATA_DIRS", temp.filePath("sysdata") + ":/usr/share");
    environment.set("XDG_CONFIG_DIRS", temp.filePath("sysconfig") + ":/etc/xdg");

    const QString folder = fromStd(GetSpecialFolder(kind));
    // The empty case is handled apart because filePath of an empty name would give the temporary
    // folder itself, not an empty text.
    QCOMPARE(folder, expected.isEmpty() ? QString() : temp.filePath(expected));
}

// Without a home folder only an absolute XDG variable places a user's folder.
void TestFonctionsUtiles::specialFolderWithoutHome_data() {
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("dataHome");
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<FolderKind>("kind");
    QTest::addColumn<QString>("expected");

    const auto AppData = FolderKind::AppData;
    QTest::newRow("data home alone") << Unset << "/x/data" << Unset << AppData << "/x/data";
    QTest::newRow("no home, no data home") << Unset << Unset << Unset << AppData << "";
    QTest::newRow("empty home, no data home") << "" << Unset << Unset << AppData << "";
    // A variable that is set but empty counts like one that is unset.
    QTest::newRow("empty home, empty data home") << ""
                                                 << "" << Unset << AppData << "";
    QTest::newRow("relative data home, no home") << Unset << "rel" << Unset << AppData << "";
    // A relative value is refused without falling back on the home folder: the result is empty,
    // not "/x/home/.local/share". The fallback is for a data home that is unset, as in the next
    // row.
    QTest::newRow("relative data home, with home") << "/x/home"
                                                   << "rel" << Unset << AppData << "";
    QTest::newRow("home alone") << "/x/home" << Unset << Unset << AppData << "/x/home/.local/share";
    QTest::newRow("fonts from data home")
        << Unset << "/x/data" << Unset << FolderKind::Fonts << "/x/data/fonts";
    // The desktop lies under the home folder, so the data and configuration folders given here
    // cannot stand in for it.
    QTest::newRow("desktop needs a home") << Unset << "/x/data"
                                          << "/x/config" << FolderKind::Desktop << "";
    QTest::newRow("documents need a home") << Unset << "/x/data"
                                           << "/x/config" << FolderKind::Documents << "";
    QTest::newRow("startup from config home")
        << Unset << Unset << "/x/config" << FolderKind::Startup << "/x/config/autostart";
    // Startup depends on the configuration folder alone; a data folder does not help.
    QTest::newRow("no startup without config home")
        << Unset << "/x/data" << Unset << FolderKind::Startup << "";
}

void TestFonctionsUtiles::specialFolderWithoutHome() {
    QFETCH(QString, home);
    QFETCH(QString, dataHome);
    QFETCH(QString, configHome);
    QFETCH(FolderKind, kind);
    QFETCH(QString, expected);

    // The paths under /x are only compared as text, and this test creates nothing there.
    EnvironmentScope environment;
    environment.set("HOME", home);
    environment.set("XDG_DATA_HOME", dataHome);
    environment.set("XDG_CONFIG_HOME", configHome);
    QCOMPARE(fromStd(GetSpecialFolder(kind)), expected);
}

void TestFonctionsUtiles::workFilePath_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("subFolder");
    QTest::addColumn<bool>("createFolder");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("folderExists");

    // An empty sub-folder stands for one named after the program, hence ThisExe in the expected
    // path. A given sub-folder takes its place, as "Sub" does below.
    QTest::newRow("working file, folder made") << "_temp.gbk"
                                               << "" << true << ThisExe + "/_temp.gbk" << true;
    QTest::newRow("working file, folder not made")
        << "_temp.gbk"
        << "" << false << ThisExe + "/_temp.gbk" << false;
    // With no file name the result is the folder itself, without a separator at its end.
    QTest::newRow("folder alone, not made") << ""
                                            << "Sub" << false << "Sub" << false;
    QTest::newRow("folder alone, made") << ""
                                        << "Sub" << true << "Sub" << true;
    QTest::newRow("chain of sub-folders made") << "f.txt"
                                               << "a/b" << true << "a/b/f.txt" << true;
}

void TestFonctionsUtiles::workFilePath() {
    QFETCH(QString, fileName);
    QFETCH(QString, subFolder);
    QFETCH(bool, createFolder);
    QFETCH(QString, expected);
    QFETCH(bool, folderExists);

    QTemporaryDir temp;
    // The data folder itself is missing too: it is made along with its child.
    const QString data = temp.filePath("share");
    EnvironmentScope environment;
    environment.set("XDG_DATA_HOME", data);

    const QString path = fromStd(GetWorkFilePath(toStd(fileName), toStd(subFolder), createFolder));
    QCOMPARE(path, data + "/" + expected);

    // When there is no file name the path is already the folder to look for; otherwise it is the
    // file's parent. For "a/b/f.txt" that is "a/b", so the whole chain has to exist.
    const QString folder = fileName.isEmpty() ? path : QFileInfo(path).path();
    QCOMPARE(QFileInfo(folder).isDir(), folderExists);
    // Only the folder is made, never the file.
    if (!fileName.isEmpty())
        QVERIFY(!QFileInfo::exists(path));
}

void TestFonctionsUtiles::workFilePathSecondCallCreatesNothing() {
    QTemporaryDir temp;
    EnvironmentScope environment;
    environment.set("XDG_DATA_HOME", temp.path());

    const std::string first = GetWorkFilePath("_temp.gbk", "", true);
    const QString folder = temp.filePath(ThisExe);
    QVERIFY(QFileInfo(folder).isDir());
    writeChecked(folder + "/kept.txt", "kept");
    // Taken after kept.txt is written, so that the second call meets a folder in use. The data
    // folder and the working folder are both listed afterwards, as something new could appear in
    // either.
    const auto before = QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    QCOMPARE(GetWorkFilePath("_temp.gbk", "", true), first);
    QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"kept.txt"});
    QCOMPARE(readFile(folder + "/kept.txt"), QByteArray("kept"));
}

// With no data folder the working path is relative, and its folder is made in
// the current folder.
void TestFonctionsUtiles::workFilePathWithoutDataFolder() {
    QTemporaryDir temp;
    EnvironmentScope environment;
    // Both variables have to go: with HOME alone the data folder would be found under
    // .local/share.
    environment.set("XDG_DATA_HOME", Unset);
    environment.set("HOME", Unset);
    // Set before the call, so that the relative folder is made in the temporary folder and not
    // wherever the tests were started.
    CurrentFolderScope current(temp.path());

    QCOMPARE(fromStd(GetWorkFilePath("_temp.gbk", "", true)), ThisExe + "/_temp.gbk");
    QVERIFY(QFileInfo(temp.filePath(ThisExe)).isDir());
}

void TestFonctionsUtiles::workFilePathIgnoresFolderCreationFailure() {
    QTemporaryDir temp;
    const QString blocker = temp.filePath("blocker");
    writeChecked(blocker, "not a folder");
    EnvironmentScope environment;
    environment.set("XDG_DATA_HOME", blocker);

    // Declared outside the call so that the result is still there after failureOf returns. Had the
    // call thrown, it would have stayed empty and the next comparison would fail.
    std::string path;
    // The data folder is a regular file, so "Sub" cannot be made under it. The path is returned
    // all the same, and the failure is left to show when the file is used.
    QCOMPARE(failureOf([&] { path = GetWorkFilePath("_temp.gbk", "Sub", true); }), QString());
    QCOMPARE(fromStd(path), blocker + "/Sub/_temp.gbk");
    QCOMPARE(readFile(blocker), QByteArray("not a folder"));
}

void TestFonctionsUtiles::copyFile_data() {
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("fails");

    for (const auto& row : UtilsCases::Copies())
        QTest::newRow(row.name) << row.targetExists << row.overwrite << row.fails;
}

void TestFonctionsUtiles::copyFile() {
    QFETCH(bool, targetExists);
    QFETCH(bool, overwrite);
    QFETCH(bool, fails);

    QTemporaryDir temp;
    const QString source = temp.filePath("source.gbk");
    const QString dest = temp.filePath("dest.gbk");
    writeChecked(source, "new content");
    if (targetExists)
        writeChecked(dest, "old");

    // For an existing target without overwrite, the message must end with the file_exists text and
    // the target still read "old". In the other three rows there is no message and the target
    // holds "new content".
    const auto failure = failureOf([&] { CopyFileChecked(toStd(source), toStd(dest), overwrite); });
    // Kept: the target exists.
    QCOMPARE(failure, fails ? copyFailure(source, dest, std::errc::file_exists) : QString());
    QCOMPARE(readFile(dest), fails ? QByteArray("old") : QByteArray("new content"));
    QCOMPARE(readFile(source), QByteArray("new content"));
}

// Each row names a source and a target inside a folder holding source.txt,
// a file named blocker and a folder named folder.
void TestFonctionsUtiles::copyFileFailures_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("dest");
    QTest::addColumn<std::errc>("reason");

    for (const auto& row : UtilsCases::CopyFailures())
        QTest::newRow(row.name) << QString(row.source) << QString(row.dest) << row.reason;
}

void TestFonctionsUtiles::copyFileFailures() {
    QFETCH(QString, source);
    QFETCH(QString, dest);
    QFETCH(std::errc, reason);

    QTemporaryDir temp;
    writeChecked(temp.filePath("source.txt"), "content");
    writeChecked(temp.filePath("blocker"), "blocker");
    QVERIFY(QDir(temp.path()).mkdir("folder"));
    // Files only; the folder named folder is checked on its own at the end.
    const auto before = QDir(temp.path()).entryList(QDir::Files);

    const QString sourcePath = temp.filePath(source);
    const QString destPath = temp.filePath(dest);
    // Both copy functions run on the same files and must give the same message. The second call
    // therefore also relies on the first failure having left source and target untouched.
    QCOMPARE(failureOf([&] { CopyFileChecked(toStd(sourcePath), toStd(destPath), true); }),
             copyFailure(sourcePath, destPath, reason));
    QCOMPARE(failureOf([&] { CopyWorkingFile(toStd(sourcePath), toStd(destPath)); }),
             copyFailure(sourcePath, destPath, reason));

    QCOMPARE(QDir(temp.path()).entryList(QDir::Files), before);
    QCOMPARE(readFile(temp.filePath("source.txt")), QByteArray("content"));
    QCOMPARE(readFile(temp.filePath("blocker")), QByteArray("blocker"));
    // With a folder as target, a copy placed inside it under the source's name would show up here.
    QVERIFY(QDir(temp.filePath("folder")).isEmpty());
}

void TestFonctionsUtiles::copyFileCreatesMissingFolders() {
    QTemporaryDir temp;
    const QString source = temp.filePath("source.gbk");
    writeChecked(source, "content");
    // Three levels are absent. The target is new, so the copy goes through with overwrite off.
    const QString dest = temp.filePath("a/b/c/copy.gbk");

    QCOMPARE(failureOf([&] { CopyFileChecked(toStd(source), toStd(dest), false); }), QString());
    QCOMPARE(readFile(dest), QByteArray("content"));

    // The working copy, over what a failed restore left.
    const QString work = temp.filePath("a/b/c/_temp.gbk");
    // 31 bytes against the 7 of "content": a copy written over the old file without cutting it
    // short would leave 24 old bytes at the end.
    writeChecked(work, "left over, longer than the copy");
    QCOMPARE(failureOf([&] { CopyWorkingFile(toStd(source), toStd(work)); }), QString());
    QCOMPARE(readFile(work), QByteArray("content"));
}

void TestFonctionsUtiles::copyFileTooLarge_data() {
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("new target") << false;
    QTest::newRow("existing target") << true;
}

// The copy stops half way, as on a full disk: the target and its folder are
// as they were, and the message says why.
void TestFonctionsUtiles::copyFileTooLarge() {
    QFETCH(bool, targetExists);
    QTemporaryDir temp;
    const QString source = temp.filePath("source.gbk");
    const QString dest = temp.filePath("dest.gbk");
    // 3 << 20 is 3145728 bytes, three times the limit of 1 << 20 set below, so the copy is well
    // under way when a write is refused. Source and old target are written first, while there is
    // no limit.
    writeChecked(source, QByteArray(3 << 20, 'x'));
    if (targetExists)
        writeChecked(dest, "old");
    // Hidden files are listed too, so that a half-written scratch file with a leading full stop
    // would not go unnoticed.
    const QStringList before = QDir(temp.path()).entryList(QDir::Files | QDir::Hidden);

    QString failure;
    {
        // The limit covers everything the process writes, the test log included, so the block ends
        // before the first comparison. The message is kept outside it for that reason.
        const FileSizeLimitScope limit(1 << 20);
        failure = failureOf([&] { CopyFileChecked(toStd(source), toStd(dest), true); });
    }

    // EFBIG, the error of a write past the limit, is file_too_large in std::errc. Seeing it here
    // shows that the cause of the failed write reaches the message.
    QCOMPARE(failure, copyFailure(source, dest, std::errc::file_too_large));
    QCOMPARE(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden), before);
    if (targetExists)
        QCOMPARE(readFile(dest), QByteArray("old"));
}

// Relative targets land in the current folder; a bare file name has no folder
// to make, and that raises nothing.
void TestFonctionsUtiles::copyFileRelativeTarget_data() {
    QTest::addColumn<QString>("dest");

    QTest::newRow("bare file name") << "copy.gbk";
    // The colon is part of the file name, not a drive: the file in the current folder is called
    // "C:copy.gbk".
    QTest::newRow("colon in a bare name") << "C:copy.gbk";
    QTest::newRow("relative folders") << "sub/deeper/copy.gbk";
}

void TestFonctionsUtiles::copyFileRelativeTarget() {
    QFETCH(QString, dest);

    QTemporaryDir source;
    // Source and target have a temporary folder each, and the source is given by its full path, so
    // only the target depends on the current folder.
    QTemporaryDir current;
    const QString sourceFile = source.filePath("source.gbk");
    writeChecked(sourceFile, "content");
    CurrentFolderScope scope(current.path());

    QCOMPARE(failureOf([&] { CopyFileChecked(toStd(sourceFile), toStd(dest), false); }), QString());
    // Read back through the full path, which proves where the file landed; the relative name alone
    // would not.
    QCOMPARE(readFile(current.filePath(dest)), QByteArray("content"));
}

int main(int argc, char* argv[]) {
    // Tested before anything of Qt Test starts. A copy that missed this branch would run the whole
    // suite and start copies of itself in turn.
    if (qEnvironmentVariableIsSet(PrintExeNamesVariable)) {
        // The order matters to exeNameOfRenamedCopy, which expects the full name on the first line
        // and the name without its extension on the second.
        std::cout << GetExeName(false) << '\n' << GetExeName(true) << '\n';
        return 0;
    }
    // Has to exist before the tests run, as applicationFilePath, which finds the program to copy,
    // needs an application object.
    QCoreApplication application(argc, argv);
    TestFonctionsUtiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fonctionsutiles.moc"
