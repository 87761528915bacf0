// The remembered settings: ReadAppSetting and WriteAppSetting over the
// settings files of the user and of the machine.
#include "UtilsCases.h"
#include "exceptions/ERegistryException.h"
#include "utils/FonctionsUtiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "EnvironmentScope.h"
#include "FileSizeLimit.h"
#include "TestFiles.h"

#include <iostream>
#include <optional>
#include <vector>

namespace {

// This test program's own name, as CMake builds it.
const QString ThisExe = QStringLiteral("tst_appsettings");

// When set, the program runs one store call given on its command line and
// stops: that is how a copy of it under another name is driven.
const char ChildModeVariable[] = "SR_APPSETTINGS_CALL";

// Marks an environment variable that a table row leaves unset.
const QString Unset = EnvironmentScope::Unset;

const std::string Default = UtilsCases::Default;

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

// Every file and folder under `folder`, relative to it.
QStringList entriesUnder(const QString& folder) {
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(folder).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

// The text of the ERegistryException that the call throws; a null text when
// it throws none.
template <typename Call> QString failureOf(Call call) {
    try {
        call();
    } catch (const ERegistryException& error) {
        return fromStd(error.what());
    }
    return QString();
}

QString read(bool perUser, const std::string& name, QString* failure = nullptr) {
    std::string value;
    const QString error = failureOf([&] { value = ReadAppSetting(perUser, name, Default); });
    if (failure != nullptr)
        *failure = error;
    else if (!error.isNull())
        qWarning("reading %s failed: %s", name.c_str(), qPrintable(error));
    return fromStd(value);
}

QString write(bool perUser, const std::string& name, const std::string& value) {
    return failureOf([&] { WriteAppSetting(perUser, name, value); });
}

QString setDataFailed(const QString& name) {
    return QStringLiteral("Echec à la définition des données pour '%1'").arg(name);
}

QString invalidType(const QString& name) {
    return QStringLiteral("Type de données incorrect pour '%1'").arg(name);
}

} // namespace

class TestAppSettings : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstRunReadsDefaultsAndCreatesNothing();
    void firstWriteCreatesTheUserFile();
    void textComesBackAsWritten_data();
    void textComesBackAsWritten();
    void secondWriteReplacesTheFirst_data();
    void secondWriteReplacesTheFirst();
    void valueThatIsNotText_data();
    void valueThatIsNotText();
    void storeThatCannotBeOpened_data();
    void storeThatCannotBeOpened();
    void refusedWriteLeavesTheFileWhole_data();
    void refusedWriteLeavesTheFileWhole();
    void anotherExecutableNameHasItsOwnStore();
    void rootsAreKeptApart_data();
    void rootsAreKeptApart();
    void filePermissions();

private:
    // Replaces "@" in `text` with the temporary folder.
    QString here(QString text) const { return text.replace(QLatin1Char('@'), FTemp->path()); }
    QString userFile() const { return here("@/config/software/" + ThisExe + ".ini"); }
    QString machineFile() const { return here("@/machine/software/" + ThisExe + ".ini"); }

    std::optional<QTemporaryDir> FTemp;
    EnvironmentScope FEnvironment;
};

// Each test, and each row of a table, gets a home, a configuration folder and
// a machine folder of its own, all empty. They are kept in memory where the
// system has such a folder: there a file is replaced faster than the clock
// that stamps files moves on, as on the fastest disks.
void TestAppSettings::init() {
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    const QString parent =
        memory.isDir() && memory.isWritable() ? memory.filePath() : QDir::tempPath();
    FTemp.emplace(parent + QStringLiteral("/") + ThisExe + QStringLiteral("-XXXXXX"));
    QVERIFY(FTemp->isValid());
    QVERIFY(QDir(FTemp->path()).mkpath("home"));
    FEnvironment.set("HOME", here("@/home"));
    FEnvironment.set("XDG_CONFIG_HOME", here("@/config"));
    FEnvironment.set("SAVERESTORE_SYSCONFDIR", here("@/machine"));
}

void TestAppSettings::cleanup() {
    FEnvironment.restore();
    FTemp.reset();
}

void TestAppSettings::firstRunReadsDefaultsAndCreatesNothing() {
    for (const bool perUser : {true, false}) {
        for (const std::string name : {"server", "basename", "FilenameEditRestoreInitialDir"}) {
            QString failure;
            QCOMPARE(read(perUser, name, &failure), fromStd(Default));
            QCOMPARE(failure, QString());
        }
    }
    QCOMPARE(entriesUnder(FTemp->path()), QStringList{"home"});
}

void TestAppSettings::firstWriteCreatesTheUserFile() {
    QCOMPARE(write(true, "server", "db.example"), QString());

    // The folders on the way, the file, and nothing left beside it.
    QCOMPARE(
        entriesUnder(FTemp->path()),
        QStringList({"config", "config/software", "config/software/" + ThisExe + ".ini", "home"}));
    QCOMPARE(readFile(userFile()), QByteArray("[General]\nserver=db.example\n"));
    QCOMPARE(read(true, "server"), QStringLiteral("db.example"));
}

void TestAppSettings::textComesBackAsWritten_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");

    for (const auto& row : UtilsCases::StoredTexts()) {
        QTest::newRow(row.name) << QByteArray::fromStdString(row.text)
                                << QByteArray::fromStdString(row.expected);
    }
}

void TestAppSettings::textComesBackAsWritten() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);

    QCOMPARE(write(true, "basename", text.toStdString()), QString());
    QCOMPARE(read(true, "basename").toUtf8(), expected);
}

void TestAppSettings::secondWriteReplacesTheFirst_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("expected");

    for (const auto& row : UtilsCases::Rewrites())
        QTest::newRow(row.name) << fromStd(row.first) << fromStd(row.second)
                                << fromStd(row.expected);
}

void TestAppSettings::secondWriteReplacesTheFirst() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, expected);

    QCOMPARE(write(true, "basename", "kept"), QString());
    // Over and over, so that some of the writes fall within one clock tick.
    for (int round = 0; round < 10; ++round) {
        QCOMPARE(write(true, "server", toStd(first)), QString());
        QCOMPARE(read(true, "server"), first);
        QCOMPARE(write(true, "server", toStd(second)), QString());
        QCOMPARE(read(true, "server"), expected);
    }

    QCOMPARE(read(true, "basename"), QStringLiteral("kept"));
    QCOMPARE(readFile(userFile()).count("server="), 1);
    // No scratch or lock file stays beside the settings file.
    QCOMPARE(QDir(here("@/config/software")).entryList(QDir::Files | QDir::Hidden),
             QStringList{ThisExe + ".ini"});
}

void TestAppSettings::valueThatIsNotText_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("failure");

    const QString none = fromStd(Default);
    QTest::newRow("list") << QByteArray("[General]\nserver=a, b\n") << "server" << QString()
                          << invalidType("server");
    QTest::newRow("list in another value")
        << QByteArray("[General]\nFilenameEditRestoreInitialDir=a,b\n")
        << "FilenameEditRestoreInitialDir" << QString()
        << invalidType("FilenameEditRestoreInitialDir");
    QTest::newRow("byte array") << QByteArray("[General]\nserver=@ByteArray(abc)\n") << "server"
                                << QString() << invalidType("server");
    QTest::newRow("rectangle") << QByteArray("[General]\nserver=@Rect(1 2 3 4)\n") << "server"
                               << QString() << invalidType("server");
    QTest::newRow("quoted comma is text") << QByteArray("[General]\nserver=\"a, b\"\n") << "server"
                                          << "a, b" << QString();
    QTest::newRow("escaped at sign is text")
        << QByteArray("[General]\nserver=@@Rect(1 2 3 4)\n") << "server"
        << "@Rect(1 2 3 4)" << QString();
    QTest::newRow("no data") << QByteArray("[General]\nserver=@Invalid()\n") << "server" << none
                             << QString();
    QTest::newRow("empty") << QByteArray("[General]\nserver=\n") << "server" << none << QString();
    QTest::newRow("in another section")
        << QByteArray("[other]\nserver=x\n") << "server" << none << QString();
    QTest::newRow("line that is no setting")
        << QByteArray("[General]\nnot a setting\nserver=x\n") << "server"
        << "x" << QString();
}

// The file is written by hand, as another program or a user could leave it.
void TestAppSettings::valueThatIsNotText() {
    QFETCH(QByteArray, content);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QFETCH(QString, failure);

    writeChecked(userFile(), content);
    QString seen;
    QCOMPARE(read(true, toStd(name), &seen), expected);
    QCOMPARE(seen, failure);

    // Writing text over it is allowed, and reads back.
    QCOMPARE(write(true, toStd(name), "text"), QString());
    QCOMPARE(read(true, toStd(name)), QStringLiteral("text"));
}

void TestAppSettings::storeThatCannotBeOpened_data() {
    QTest::addColumn<bool>("perUser");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<QString>("machineFolder");
    QTest::addColumn<QString>("folderToMake");

    // Root may read and write any file, so these cases are ones that hold for
    // root too.
    QTest::newRow("no home folder") << true << Unset << Unset << "@/machine" << QString();
    QTest::newRow("relative XDG_CONFIG_HOME") << true << "@/home"
                                              << "config"
                                              << "@/machine" << QString();
    QTest::newRow("user folder under a regular file") << true << "@/home"
                                                      << "@/file/config"
                                                      << "@/machine" << QString();
    QTest::newRow("user file is a folder") << true << "@/home"
                                           << "@/config"
                                           << "@/machine"
                                           << "@/config/software/" + ThisExe + ".ini";
    QTest::newRow("machine folder under a regular file") << false << "@/home"
                                                         << "@/config"
                                                         << "@/file/machine" << QString();
    QTest::newRow("machine file is a folder") << false << "@/home"
                                              << "@/config"
                                              << "@/machine"
                                              << "@/machine/software/" + ThisExe + ".ini";
    QTest::newRow("machine folder in /proc") << false << "@/home"
                                             << "@/config"
                                             << "/proc" << QString();
}

// Writes are skipped in silence and reads give the default, as with a
// registry key that cannot be opened.
void TestAppSettings::storeThatCannotBeOpened() {
    QFETCH(bool, perUser);
    QFETCH(QString, home);
    QFETCH(QString, configHome);
    QFETCH(QString, machineFolder);
    QFETCH(QString, folderToMake);

    writeChecked(here("@/file"), "not a folder");
    if (!folderToMake.isEmpty())
        QVERIFY(QDir().mkpath(here(folderToMake)));
    // A current folder of its own, for the relative path.
    QVERIFY(QDir(FTemp->path()).mkpath("current"));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(here("@/current"));
    FEnvironment.set("HOME", here(home));
    FEnvironment.set("XDG_CONFIG_HOME", here(configHome));
    FEnvironment.set("SAVERESTORE_SYSCONFDIR", here(machineFolder));
    const QStringList before = entriesUnder(FTemp->path());

    const QString writeFailure = write(perUser, "server", "db.example");
    QString readFailure;
    const QString value = read(perUser, "server", &readFailure);
    QDir::setCurrent(previous);

    QCOMPARE(writeFailure, QString());
    QCOMPARE(readFailure, QString());
    QCOMPARE(value, fromStd(Default));
    QCOMPARE(entriesUnder(FTemp->path()), before);
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/software")));
}

void TestAppSettings::refusedWriteLeavesTheFileWhole_data() {
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("length");

    // A value short enough to go out in the last write of the file: the write
    // that Qt 6.4 does not check.
    QTest::newRow("cut short in the last write") << 1000 << 3000;
    QTest::newRow("cut short in an earlier write") << 1000 << 40000;
    QTest::newRow("nothing can be written") << 0 << 10;
}

// A disk that fills up while the file is written: the write raises the
// store's error, the old file stays as it was, and so does every value.
void TestAppSettings::refusedWriteLeavesTheFileWhole() {
    QFETCH(int, limit);
    QFETCH(int, length);

    QCOMPARE(write(true, "server", "old"), QString());
    QCOMPARE(write(true, "basename", "base"), QString());
    const QByteArray before = readFile(userFile());

    QString failure;
    {
        FileSizeLimit full(static_cast<rlim_t>(limit));
        QVERIFY(full.active());
        failure = write(true, "server", std::string(static_cast<std::size_t>(length), 'x'));
    }

    QCOMPARE(failure, setDataFailed("server"));
    QCOMPARE(readFile(userFile()), before);
    QCOMPARE(QDir(here("@/config/software")).entryList(QDir::Files | QDir::Hidden),
             QStringList{ThisExe + ".ini"});
    QCOMPARE(read(true, "server"), QStringLiteral("old"));
    QCOMPARE(read(true, "basename"), QStringLiteral("base"));

    // Once there is room again, the same write goes through.
    QCOMPARE(write(true, "server", std::string(static_cast<std::size_t>(length), 'x')), QString());
    QCOMPARE(read(true, "server"), QString(length, QLatin1Char('x')));
}

// The store is named after the executable file: a renamed copy of this
// program finds nothing of ours and keeps its values in a file of its own.
void TestAppSettings::anotherExecutableNameHasItsOwnStore() {
    QCOMPARE(write(true, "server", "ours"), QString());
    const QString copy = here("@/bin/Sauve Restaure.exe");
    QVERIFY(QDir().mkpath(here("@/bin")));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));

    const auto call = [&](const QStringList& arguments) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(ChildModeVariable, "1");
        child.setProcessEnvironment(environment);
        child.start(copy, arguments);
        if (!child.waitForFinished(60000) || child.exitCode() != 0)
            return QStringLiteral("(failed: %1)").arg(child.errorString());
        return QString::fromUtf8(child.readAllStandardOutput());
    };

    QCOMPARE(call({"read", "server", "none"}), QStringLiteral("none"));
    QCOMPARE(call({"write", "server", "theirs"}), QString());
    QCOMPARE(call({"read", "server", "none"}), QStringLiteral("theirs"));

    QCOMPARE(read(true, "server"), QStringLiteral("ours"));
    QCOMPARE(readFile(here("@/config/software/Sauve Restaure.exe.ini")),
             QByteArray("[General]\nserver=theirs\n"));
}

void TestAppSettings::rootsAreKeptApart_data() {
    QTest::addColumn<bool>("perUser");
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<QString>("file");

    QTest::newRow("user, XDG_CONFIG_HOME") << true << "@/config"
                                           << "@/config/software/" + ThisExe + ".ini";
    QTest::newRow("user, no XDG_CONFIG_HOME")
        << true << Unset << "@/home/.config/software/" + ThisExe + ".ini";
    QTest::newRow("user, empty XDG_CONFIG_HOME") << true << ""
                                                 << "@/home/.config/software/" + ThisExe + ".ini";
    QTest::newRow("machine") << false << "@/config"
                             << "@/machine/software/" + ThisExe + ".ini";
}

// Each root has its own file, where the platform keeps such files; a value
// of one root is not seen from the other.
void TestAppSettings::rootsAreKeptApart() {
    QFETCH(bool, perUser);
    QFETCH(QString, configHome);
    QFETCH(QString, file);

    FEnvironment.set("XDG_CONFIG_HOME", here(configHome));
    QCOMPARE(write(perUser, "server", "mine"), QString());

    QCOMPARE(readFile(here(file)), QByteArray("[General]\nserver=mine\n"));
    QCOMPARE(entriesUnder(FTemp->path()).filter(".ini"),
             QStringList{QDir(FTemp->path()).relativeFilePath(here(file))});
    QCOMPARE(read(perUser, "server"), QStringLiteral("mine"));
    QCOMPARE(read(!perUser, "server"), fromStd(Default));

    QCOMPARE(write(!perUser, "server", "other"), QString());
    QCOMPARE(read(perUser, "server"), QStringLiteral("mine"));
    QCOMPARE(read(!perUser, "server"), QStringLiteral("other"));
}

// A new user file is the user's alone; a file that exists keeps its rights.
void TestAppSettings::filePermissions() {
    const auto own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QCOMPARE(write(true, "server", "a"), QString());
    QCOMPARE(QFileInfo(userFile()).permissions() &
                 ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             own);

    QCOMPARE(write(false, "server", "a"), QString());
    QCOMPARE(QFileInfo(machineFile()).permissions() &
                 ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             own | QFileDevice::ReadGroup | QFileDevice::ReadOther);

    const auto chosen = own | QFileDevice::ReadGroup | QFileDevice::WriteGroup;
    QVERIFY(QFile::setPermissions(userFile(), chosen));
    QCOMPARE(write(true, "server", "b"), QString());
    QCOMPARE(QFileInfo(userFile()).permissions() &
                 ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             chosen);
}

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsSet(ChildModeVariable)) {
        if (argc != 4)
            return 2;
        const std::string operation = argv[1];
        if (operation == "read")
            std::cout << ReadAppSetting(true, argv[2], argv[3]);
        else
            WriteAppSetting(true, argv[2], argv[3]);
        return 0;
    }
    QCoreApplication application(argc, argv);
    TestAppSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appsettings.moc"
