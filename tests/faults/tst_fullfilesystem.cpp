// A backup whose target lies on a full file system (a tmpfs of 1 MiB, filled
// up). Needs root to mount it; it is unmounted at the end.
#include "FaultSupport.h"
#include "ServerFixture.h"
#include "app/SaveRestoreU.h"
#include "ui_SaveRestoreU.h"
#include "utils/FonctionsUtiles.h"

#include <QCryptographicHash>
#include <QtTest>

#include <system_error>

using namespace FaultSupport;

namespace {

// Writes `path` until the file system refuses another byte.
bool fillUp(const QString& path) {
    // Unbuffered, so each write reaches the file system at once and its result tells whether there
    // was room. The loop has no body: it ends at the first write that takes fewer than 4096 bytes
    // or fails.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray chunk(4096, 'f');
    while (file.write(chunk) == chunk.size()) {
    }
    QFile::resize(path, file.size()); // keep what was written, drop a failed tail
    // An empty file means that nothing could be written at all, which counts as a failure.
    return file.size() > 0;
}

// Every file of the folder with its size and a digest of its bytes.
QStringList contents(const QString& folder) {
    // The lists made before and after a backup are compared, so a changed size or byte shows as
    // well as a file added or lost. The first 8 digits of the MD5 serve as a short fingerprint,
    // readable in the test's output.
    QStringList list;
    for (const QString& entry : entries(folder)) {
        const QByteArray bytes = contentOf(QDir(folder).filePath(entry));
        list << QStringLiteral("%1 (%2 bytes, %3)")
                    .arg(entry)
                    .arg(bytes.size())
                    .arg(QString::fromLatin1(
                        QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().left(8)));
    }
    return list;
}

} // namespace

class TestFullFileSystem : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void backupToFullDisk_data();
    void backupToFullDisk();

private:
    void unmount();

    QString mountPoint;
    QString workPath;
    QString sourceDb;
    // True only while this run's own tmpfs is mounted. Qt Test calls cleanupTestCase() even when
    // initTestCase() fails or skips, and it must not unmount what was never mounted.
    bool mounted = false;
};

void TestFullFileSystem::initTestCase() {
    FAULTS_REQUIRE_ROOT();
    SERVER_FIXTURE_REQUIRED();
    ServerFixture::useServerWritableDataHome(QStringLiteral("faults-full"));
    workPath = QString::fromStdString(GetWorkFilePath("_temp.gbk", "", true));
    sourceDb = ServerFixture::freshPath(QStringLiteral("faults_full_source.fdb"));
    ServerFixture::createDatabase(sourceDb, 3000);

    mountPoint = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("faults-full-disk"));
    QVERIFY(QDir().mkpath(mountPoint));
    // mountpoint exits with 0 when the folder is a mount point. Mounting again would stack a
    // second tmpfs on the old one, and the single umount at the end would leave the old one in
    // place.
    if (run(QStringLiteral("mountpoint"), {"-q", mountPoint}) == 0)
        unmount(); // left by a run that did not end
    const int mountResult =
        run(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=1m", "tmpfs", mountPoint});
    // Elsewhere a refused mount only skips the tests; where CI is "true" it goes on to the
    // comparison below and fails, so the tests cannot drop out unnoticed.
    if (mountResult != 0 && qgetenv("CI") != "true")
        QSKIP("this machine refuses to mount a tmpfs, even to root");
    QCOMPARE(mountResult, 0);
    mounted = true;
}

void TestFullFileSystem::cleanupTestCase() {
    if (mounted)
        unmount();
}

void TestFullFileSystem::unmount() {
    // A failed QCOMPARE returns at once, so the flag is cleared only after umount has succeeded.
    QCOMPARE(run(QStringLiteral("umount"), {mountPoint}), 0);
    mounted = false;
}

void TestFullFileSystem::backupToFullDisk_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("earlierFile");
    QTest::newRow("compressed, over an earlier file") << "backup.gbz" << true;
    QTest::newRow("compressed, new file") << "backup.gbz" << false;
    QTest::newRow("plain, over an earlier file") << "backup.gbk" << true;
    QTest::newRow("plain, new file") << "backup.gbk" << false;
}

void TestFullFileSystem::backupToFullDisk() {
    QFETCH(QString, target);
    QFETCH(bool, earlierFile);
    // The rows share one file system: the filler and target of the row before must go, or there
    // would be no room for the earlier file.
    for (const QString& entry : entries(mountPoint))
        QVERIFY(QFile::remove(QDir(mountPoint).filePath(entry)));
    const QString targetPath = QDir(mountPoint).filePath(target);
    // 30 bytes, 2000 times: 60,000 bytes, which fit easily into 1 MiB as long as they are written
    // before the filler.
    const QByteArray earlier = QByteArray("an earlier backup, to be kept\n").repeated(2000);
    if (earlierFile)
        QVERIFY(writeFile(targetPath, earlier));
    QVERIFY(fillUp(QDir(mountPoint).filePath(QStringLiteral("filler"))));
    // Taken once the disk is full and before the window starts, so it lists the filler and, in two
    // of the rows, the earlier file.
    const QStringList before = contents(mountPoint);

    TFormSaveRestore window;
    prepare(window, sourceDb);
    window.ui()->FilenameEditSave->setText(targetPath);
    const Answer answer = click(window, window.ui()->ButtonSave);
    QVERIFY2(answer.failure.isEmpty(), qPrintable(answer.failure));
    qInfo("%s | %s: %s | target folder: %s", QTest::currentDataTag(), qPrintable(answer.window),
          qPrintable(answer.text), qPrintable(contents(mountPoint).join(QStringLiteral(", "))));

    QCOMPARE(answer.window, QStringLiteral("TShowMessageForm"));
    const bool compressed = target.endsWith(QLatin1String(".gbz"));
    const QString noSpace =
        QString::fromStdString(std::make_error_code(std::errc::no_space_on_device).message());
    // The working file lies in the data home, outside the full disk, so the server's backup
    // succeeds and only the zipping or copying to the target runs out of space.
    QCOMPARE(answer.text,
             (compressed ? "Impossible de zipper le fichier " + workPath + " en " + targetPath
                         : "Impossible de copier le fichier " + workPath + " vers " + targetPath) +
                 ": " + noSpace);
    QVERIFY(isIdle(window));
    QVERIFY(!QFileInfo::exists(workPath));
    // The folder holds exactly what it held: the earlier file as it was, and
    // neither a temporary nor a partial file.
    QCOMPARE(contents(mountPoint), before);
}

QTEST_MAIN(TestFullFileSystem)
#include "tst_fullfilesystem.moc"
