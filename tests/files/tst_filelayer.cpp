// The file layer: a scratch file takes its target's place only once it is
// committed, and every writer of the program that replaces a file goes
// through it, so that the next write into a folder clears what a killed run
// left there, whichever writer made it. What they write holds databases: no
// one but its owner reads it, except the server's account the working file,
// and the group of a setgid folder.
#include "backupzip/library/Backup.h"
#include "files/ScratchFile.h"
#include "utils/FonctionsUtiles.h"

#include "EnvironmentScope.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using TestFiles::contentOf;
using TestFiles::entries;
using TestFiles::writeChecked;

namespace {

// .<target's name>.saverestore-<pid>-<start>-<host>-<random>.tmp
const QRegularExpression scratchName(
    QStringLiteral(R"(^\.(.+)\.saverestore-(\d+)-(\d+)-([0-9a-f]{8})-([0-9a-z]{12})\.tmp$)"));
constexpr int startPart = 3;

QStringList sorted(QStringList names) {
    names.sort();
    return names;
}

QString nameOf(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).fileName();
}

// How a test ends its scratch file.
enum class Ending { Commit, Drop, RenameThenCommit, RenameThenDrop, WrittenByPathThenCommit };

// The writers of the program that replace a file.
enum class Writer { CopyFileChecked, CopyWorkingFile, WriteAppSetting, Zip, UnZip };

} // namespace

Q_DECLARE_METATYPE(Ending)
Q_DECLARE_METATYPE(Writer)

class TestFileLayer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void scratchFileEnds_data();
    void scratchFileEnds();
    void everyWriterClearsLeftovers_data();
    void everyWriterClearsLeftovers();
    void everyWriterSetsReaders_data();
    void everyWriterSetsReaders();

private:
    // Writes `target` with `writer` from the test's sources.
    void write(Writer writer, const QString& target);

    QTemporaryDir dir;
    QString sources;
    QString folder;
    QByteArray contents;
};

void TestFileLayer::initTestCase() {
    QVERIFY(dir.isValid());
    sources = dir.filePath(QStringLiteral("sources"));
    contents = QByteArray("une sauvegarde, ").repeated(50'000);
    writeChecked(sources + "/plain.gbk", contents);
    QCOMPARE(Zip(QFile::encodeName(sources + "/plain.gbk").constData(),
                 QFile::encodeName(sources + "/packed.gbz").constData()),
             0);
}

void TestFileLayer::init() {
    folder = dir.filePath(QStringLiteral("cible"));
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(QDir().mkpath(folder));
}

void TestFileLayer::scratchFileEnds_data() {
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<bool>("targetExists");
    for (const bool exists : {true, false}) {
        const char* const target = exists ? "over a file" : "new file";
        QTest::addRow("commit, %s", target) << Ending::Commit << exists;
        QTest::addRow("dropped, %s", target) << Ending::Drop << exists;
        QTest::addRow("renamed, committed, %s", target) << Ending::RenameThenCommit << exists;
        QTest::addRow("renamed, dropped, %s", target) << Ending::RenameThenDrop << exists;
        QTest::addRow("written by its path, committed, %s", target)
            << Ending::WrittenByPathThenCommit << exists;
    }
}

// Until it is committed, the target keeps what it had and the scratch file is
// the one file beside it; committed, it is the target; dropped, it is gone.
void TestFileLayer::scratchFileEnds() {
    QFETCH(Ending, ending);
    QFETCH(bool, targetExists);
    const QString target = folder + "/base.gbk";
    const QByteArray before("l'ancienne");
    if (targetExists)
        writeChecked(target, before);
    const QStringList alone = targetExists ? QStringList{"base.gbk"} : QStringList{};
    const QByteArray written("la nouvelle, plus longue que l'ancienne");

    std::optional<ScratchFile> scratch;
    scratch.emplace(target.toStdString(), ScratchFile::Durability::Flushed);
    if (ending == Ending::WrittenByPathThenCommit) {
        scratch->file().close();
        writeChecked(QString::fromStdString(scratch->path()), written);
    } else {
        scratch->file().writeAll(written.constData(), written.size());
    }
    const QString firstName = nameOf(scratch->path());
    QVERIFY2(scratchName.match(firstName).hasMatch(), qPrintable(firstName));
    QCOMPARE(entries(folder), sorted(alone + QStringList{firstName}));

    if (ending == Ending::RenameThenCommit || ending == Ending::RenameThenDrop) {
        scratch->rename();
        const QString secondName = nameOf(scratch->path());
        QVERIFY2(scratchName.match(secondName).hasMatch(), qPrintable(secondName));
        QVERIFY(secondName != firstName);
        QCOMPARE(entries(folder), sorted(alone + QStringList{secondName}));
    }
    QCOMPARE(contentOf(target), targetExists ? before : QByteArray());

    const bool commit = ending != Ending::Drop && ending != Ending::RenameThenDrop;
    if (commit)
        scratch->commit();
    scratch.reset();
    if (commit) {
        QCOMPARE(entries(folder), QStringList{"base.gbk"});
        QCOMPARE(contentOf(target), written);
    } else {
        QCOMPARE(entries(folder), alone);
        QCOMPARE(contentOf(target), targetExists ? before : QByteArray());
    }
}

void TestFileLayer::everyWriterClearsLeftovers_data() {
    QTest::addColumn<Writer>("writer");
    QTest::newRow("CopyFileChecked") << Writer::CopyFileChecked;
    QTest::newRow("CopyWorkingFile") << Writer::CopyWorkingFile;
    QTest::newRow("WriteAppSetting") << Writer::WriteAppSetting;
    QTest::newRow("Zip") << Writer::Zip;
    QTest::newRow("UnZip") << Writer::UnZip;
}

// A scratch file whose process has ended is removed by the next writer into
// its folder, and one of a live process stays: each writer makes its scratch
// file with the file layer.
void TestFileLayer::everyWriterClearsLeftovers() {
    QFETCH(Writer, writer);
    EnvironmentScope environment;
    environment.set("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")));
    const QString settingsFolder = dir.filePath(QStringLiteral("config/software"));
    QVERIFY(QDir(settingsFolder).removeRecursively());
    QVERIFY(QDir().mkpath(settingsFolder));
    const QString targetFolder = writer == Writer::WriteAppSetting ? settingsFolder : folder;
    const QString targetName = writer == Writer::WriteAppSetting
                                   ? QString::fromStdString(GetExeName(false)) + ".ini"
                                   : QStringLiteral("base.gbk");
    const QString target = targetFolder + "/" + targetName;

    // A scratch file of this live process, kept open; the same name, but of
    // a process that started at another time, is a killed run's leftover.
    const ScratchFile live(target.toStdString(), ScratchFile::Durability::Cached);
    const QString liveName = nameOf(live.path());
    const QRegularExpressionMatch match = scratchName.match(liveName);
    QVERIFY2(match.hasMatch(), qPrintable(liveName));
    const QString leftover = liveName.left(match.capturedStart(startPart)) +
                             QString::number(match.captured(startPart).toULongLong() + 1) +
                             liveName.mid(match.capturedEnd(startPart));
    writeChecked(targetFolder + "/" + leftover, "left by a killed run");
    QCOMPARE(entries(targetFolder), sorted({leftover, liveName}));

    write(writer, target);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(entries(targetFolder), sorted({targetName, liveName}));
    if (writer == Writer::WriteAppSetting) {
        QCOMPARE(ReadAppSetting(true, "Serveur", ""), std::string("localhost"));
    } else if (writer == Writer::Zip) {
        QCOMPARE(UnZip(target.toStdString().c_str(), (folder + "/check.gbk").toStdString().c_str()),
                 0);
        QVERIFY(contentOf(folder + "/check.gbk") == contents);
    } else {
        QVERIFY(contentOf(target) == contents);
    }
}

void TestFileLayer::write(Writer writer, const QString& target) {
    const std::string source = (sources + "/plain.gbk").toStdString();
    switch (writer) {
    case Writer::CopyFileChecked:
        CopyFileChecked(source, target.toStdString(), true);
        break;
    case Writer::CopyWorkingFile:
        CopyWorkingFile(source, target.toStdString());
        break;
    case Writer::WriteAppSetting:
        WriteAppSetting(true, "Serveur", "localhost");
        break;
    case Writer::Zip:
        QCOMPARE(Zip(source.c_str(), target.toStdString().c_str()), 0);
        break;
    case Writer::UnZip:
        QCOMPARE(
            UnZip((sources + "/packed.gbz").toStdString().c_str(), target.toStdString().c_str()),
            0);
        break;
    }
}

void TestFileLayer::everyWriterSetsReaders_data() {
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<int>("umask");
    QTest::addColumn<bool>("setgidFolder");
    QTest::addColumn<int>("mode");
    for (const int mask : {022, 077}) {
        // A backup, a copy of one: its owner's alone, or its group's too
        // where the folder hands its group to what is made in it.
        for (const auto& [name, writer] :
             {std::pair{"CopyFileChecked", Writer::CopyFileChecked}, {"Zip", Writer::Zip}}) {
            QTest::addRow("%s, umask %03o", name, mask) << writer << mask << false << 0600;
            QTest::addRow("%s, umask %03o, setgid folder", name, mask)
                << writer << mask << true << (0640 & ~mask);
        }
        // The working copy the server restores from: its group class reads
        // it, whatever the umask.
        for (const auto& [name, writer] :
             {std::pair{"CopyWorkingFile", Writer::CopyWorkingFile}, {"UnZip", Writer::UnZip}}) {
            QTest::addRow("%s, umask %03o", name, mask) << writer << mask << false << 0640;
            QTest::addRow("%s, umask %03o, setgid folder", name, mask)
                << writer << mask << true << 0640;
        }
    }
}

void TestFileLayer::everyWriterSetsReaders() {
    QFETCH(Writer, writer);
    QFETCH(int, umask);
    QFETCH(bool, setgidFolder);
    QFETCH(int, mode);
    if (setgidFolder)
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 02770), 0);
    const QString target = folder + "/base.gbk";
    const mode_t before = ::umask(static_cast<mode_t>(umask));
    write(writer, target);
    ::umask(before);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 07777), mode);
}

QTEST_GUILESS_MAIN(TestFileLayer)
#include "tst_filelayer.moc"
