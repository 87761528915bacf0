// The progress a backup and a restore tell, against the real server, and the
// note of contents a .gbz carries: standard zstd all the same.
#include "RecordingObserver.h"
#include "ServerFixture.h"
#include "ServerLogin.h"
#include "TestFiles.h"
#include "TestProcess.h"
#include "backupzip/pipe/BackupFiles.h"
#include "workflow/BackupOperation.h"
#include "workflow/RestoreOperation.h"
#include "workflow/storage/BackupContents.h"
#include "workflow/storage/GbzFormat.h"
#include "workflow/workfolder/WorkFile.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

using namespace TestFiles;

namespace {

// Never back, 100 only at the end, and something told in between.
QString progressFault(const std::vector<OperationProgress>& told, bool determinate) {
    // Also guards back(), which needs at least one entry. The last one must be 100 with no time
    // left, the value finish() gives.
    if (told.empty() || told.back() != OperationProgress{100, 0})
        return QStringLiteral("does not end at 100");
    // Tells whether a real percentage was seen on the way; 0, 100 and the -1 of an unknown
    // progress do not count.
    bool between = false;
    for (std::size_t i = 0; i < told.size(); ++i) {
        if (i > 0 && told[i].percent < told[i - 1].percent)
            return QStringLiteral("goes back at %1").arg(i);
        // The last entry is left out of this check, as it is the one that has to be 100.
        if (i + 1 < told.size() && told[i].percent >= 100)
            return QStringLiteral("100 before the end");
        between = between || (told[i].percent > 0 && told[i].percent < 100);
    }
    // Works both ways: a percentage is demanded when there is something to go by and forbidden
    // when there is not. Told -1, -1, 100, a run passes with determinate false and fails with
    // true.
    if (between != determinate)
        return determinate ? QStringLiteral("no percentage on the way")
                           : QStringLiteral("a percentage with nothing to go by");
    return {};
}

} // namespace

// The order of the slots matters: backupAndRestoreTellHowFar() comes first because its first
// backup must find no size remembered, and a backup run before it would leave one. The tests share
// one folder that is not emptied between them, so they keep to file names of their own.
class TestProgressRuns : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void backupAndRestoreTellHowFar();
    void frameIsStandardZstd();
    void foreignGbzRestoresIndeterminate();

private:
    QString filesDir;
    QString sourceDb;
    QString sourceDigest;
};

void TestProgressRuns::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    ServerFixture::useServerWritableDataHome(QStringLiteral("progress-data"));
    // The first backup must go by the database's pages: no size remembered.
    QFile::remove(QFileInfo(QString::fromStdString(WorkFile::path()))
                      .dir()
                      .filePath(QStringLiteral("backup-sizes.txt")));
    filesDir = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("progress-files"));
    QVERIFY(freshSharedFolder(filesDir));
    sourceDb = ServerFixture::freshPath(QStringLiteral("progress_source.fdb"));
    // The record count is checked again in frameIsStandardZstd(), so the two numbers must change
    // together.
    ServerFixture::createDatabase(sourceDb, 20000);
    sourceDigest = ServerFixture::clientsDigest(sourceDb);
}

void TestProgressRuns::backupAndRestoreTellHowFar() {
    const QString target = QDir(filesDir).filePath(QStringLiteral("far.gbz"));
    // The first backup goes by the database's size, the next by the first's,
    // the verified one through its restore too.
    for (const bool verify : {false, false, true}) {
        // A new observer for each run: progressFault() judges a single run, and a second one
        // starting low again would read as going back.
        RecordingObserver backup;
        BackupOperation::run({serverLogin(), utf8(sourceDb), utf8(target), verify}, backup);
        const QString fault = progressFault(backup.progress, true);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    const QString restored = ServerFixture::freshPath(QStringLiteral("progress_restored.fdb"));
    // To a new path, then over it (a safety copy first).
    for (int run = 0; run < 2; ++run) {
        RecordingObserver restore;
        RestoreOperation::run({serverLogin(), utf8(target), utf8(restored), false}, restore);
        const QString fault = progressFault(restore.progress, true);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(ServerFixture::clientsDigest(restored), sourceDigest);
    }
}

void TestProgressRuns::frameIsStandardZstd() {
    const QString target = QDir(filesDir).filePath(QStringLiteral("standard.gbz"));
    RecordingObserver backup;
    BackupOperation::run({serverLogin(), utf8(sourceDb), utf8(target)}, backup);
    const auto contents = GbzFormat::contentsOf(utf8(target));
    QVERIFY(contents);
    // The source holds a single table, so the note must list that one with its 20000 records.
    QCOMPARE(contents->tables.size(), std::size_t{1});
    QCOMPARE(contents->tables.front().records, 20000u);

    // The zstd command itself checks the archive and must exit with 0, so it has to accept the
    // note that follows the data. The test needs that command installed.
    QCOMPARE(TestProcess::run("zstd", {"-q", "-t", target}), 0);
    const QString byZstd = QDir(filesDir).filePath(QStringLiteral("by-zstd.gbk"));
    QCOMPARE(TestProcess::run("zstd", {"-q", "-f", "-d", target, "-o", byZstd}), 0);
    const QString byUs = QDir(filesDir).filePath(QStringLiteral("by-us.gbk"));
    UnzipBackupFile(utf8(target), utf8(byUs));
    // Both ways of unpacking must give the same bytes: the note must not leak into the backup, nor
    // any data be lost before it.
    QCOMPARE(contentOf(byUs), contentOf(byZstd));
    // The size noted is that of the unpacked backup, not of the .gbz.
    QCOMPARE(static_cast<std::uint64_t>(QFileInfo(byUs).size()), contents->backupBytes);
}

// The backup is written plain and compressed by the zstd command, which gives a .gbz without a
// note. With nothing to measure by, the restore must show no percentage until it ends at 100, yet
// bring back all the data.
void TestProgressRuns::foreignGbzRestoresIndeterminate() {
    const QString plain = QDir(filesDir).filePath(QStringLiteral("foreign.gbk"));
    RecordingObserver backup;
    BackupOperation::run({serverLogin(), utf8(sourceDb), utf8(plain)}, backup);
    const QString foreign = QDir(filesDir).filePath(QStringLiteral("foreign.gbz"));
    QCOMPARE(TestProcess::run("zstd", {"-q", "-f", plain, "-o", foreign}), 0);
    // Makes sure of the premise: with a note in the file, the check for an unknown progress would
    // mean nothing.
    QVERIFY(!GbzFormat::contentsOf(utf8(foreign)));

    const QString restored = ServerFixture::freshPath(QStringLiteral("progress_foreign.fdb"));
    RecordingObserver restore;
    RestoreOperation::run({serverLogin(), utf8(foreign), utf8(restored), false}, restore);
    const QString fault = progressFault(restore.progress, false);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QCOMPARE(ServerFixture::clientsDigest(restored), sourceDigest);
}

QTEST_GUILESS_MAIN(TestProgressRuns)
#include "tst_progressruns.moc"
