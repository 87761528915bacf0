// The backup and the restore as the window and the command line run them,
// watched through their observer, against the real server.
#include "RecordingObserver.h"
#include "ServerFixture.h"
#include "ServerLogin.h"
#include "TestFiles.h"
#include "workflow/BackupOperation.h"
#include "workflow/OperationCancelled.h"
#include "workflow/RestoreOperation.h"
#include "workflow/workfolder/WorkFile.h"
#include "workflow/workfolder/WorkFileLock.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

using namespace TestFiles;

// Qt Test runs these slots in the order declared: initTestCase() once, then init() before each
// data row; a slot ending in _data just fills the rows. The tests share one source database, built
// once and used afterwards as the source of backups alone, so its digest stays a valid reference
// up to the last test. What a test writes goes to the working file, which init() removes, or to
// folders and databases it makes anew.
class TestOperations : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void backupThenRestore_data();
    void backupThenRestore();
    void backupCancelled_data();
    void backupCancelled();
    void restoreCancelledBeforeTheServer();
    void secondOperationRefused_data();
    void secondOperationRefused();
    void backupOntoTheWorkFileRefused_data();
    void backupOntoTheWorkFileRefused();
    void restoreDecidedByContents_data();
    void restoreDecidedByContents();

private:
    QString folder(const QString& name) const;

    QString filesDir;
    // Shared by the operations and the tests: an operation's own working file, so a test that
    // finds it present at the end knows the operation did not clean up.
    QString workPath;
    QString sourceDb;
    // Taken before any operation runs; a restored database must give the same digest to count as
    // complete.
    QString sourceDigest;
};

void TestOperations::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    // Comes before WorkFile::path() is asked, so that workPath names the file in the folder the
    // operations will use.
    ServerFixture::useServerWritableDataHome(QStringLiteral("workflow-data"));
    workPath = QString::fromStdString(WorkFile::path());
    filesDir = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("workflow-files"));
    QVERIFY(freshSharedFolder(filesDir));
    sourceDb = ServerFixture::freshPath(QStringLiteral("workflow_source.fdb"));
    // 3000 records make a backup of more than 10 fetches, and one long enough for a stop after 20
    // to fall before its end.
    ServerFixture::createDatabase(sourceDb, 3000);
    sourceDigest = ServerFixture::clientsDigest(sourceDb);
}

void TestOperations::init() {
    // The refusal tests leave a file of their own here on purpose. Left in place, it would fail
    // the checks of other tests that the working file is gone.
    QFile::remove(workPath);
}

// Empties the folder as well as making it, since rows of one test ask for the same name:
// backupCancelled() lists the folder and must not find files of the row before. The permissions
// are set apart from mkpath(), whose result depends on the process's umask.
QString TestOperations::folder(const QString& name) const {
    const QString path = QDir(filesDir).filePath(name);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    QFile::setPermissions(path, Everyone);
    return path;
}

// The two rows differ by the extension of the target, which alone makes the backup zip or copy.
// The texts stop where a path follows, and the test adds it: "Fichier gbk zippé en " and then the
// target.
void TestOperations::backupThenRestore_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("backupLine");
    QTest::addColumn<QString>("restoreLine");
    QTest::newRow("compressed") << "base.gbz"
                                << "Fichier gbk zippé en "
                                << " dézippé vers : ";
    QTest::newRow("plain") << "base.gbk"
                           << "Fichier gbk copié vers "
                           << " copié vers : ";
}

void TestOperations::backupThenRestore() {
    QFETCH(QString, fileName);
    QFETCH(QString, backupLine);
    QFETCH(QString, restoreLine);
    const QString target = QDir(folder(QStringLiteral("round-trip"))).filePath(fileName);

    RecordingObserver backup;
    BackupOperation::run({serverLogin(), utf8(sourceDb), utf8(target)}, backup);
    // The order of the lines is the path of the data: the server's output lands in the working
    // file first, and the target is made from it.
    QCOMPARE(backup.lines,
             QStringList({"Fichier sauvegardé vers " + workPath, backupLine + target}));
    // More than 10 fetches shows that the output is taken in pieces while the server works, not in
    // one go at the end; the count is printed if this fails.
    QVERIFY2(backup.fetches > 10 && backup.inOrder, qPrintable(QString::number(backup.fetches)));
    // Asked once a fetch, and while connecting: a stop is possible all
    // through the server's work.
    QCOMPARE(backup.questions, backup.fetches + backup.waits);
    QVERIFY(!QFileInfo::exists(workPath));

    const QString restored = ServerFixture::freshPath(QStringLiteral("workflow_restored.fdb"));
    RecordingObserver restore;
    RestoreOperation::run({serverLogin(), utf8(target), utf8(restored), false}, restore);
    // The same path backwards: the target is unpacked or copied to the working file, and the
    // database is restored from there.
    QCOMPARE(restore.lines, QStringList({"Fichier " + target + restoreLine + workPath,
                                         "Fichier restauré vers " + restored}));
    QVERIFY(restore.fetches > 10 && restore.inOrder);
    QCOMPARE(ServerFixture::clientsDigest(restored), sourceDigest);
    QVERIFY(!QFileInfo::exists(workPath));
}

// cancelAt is handed to the observer: 0 has it say stop at its first question, 20 once 20 fetches
// have been counted. Both kinds of target are covered, as one is zipped and the other copied.
void TestOperations::backupCancelled_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("cancelAt");
    QTest::newRow("compressed, at once") << "earlier.gbz" << 0;
    QTest::newRow("compressed, half way") << "earlier.gbz" << 20;
    QTest::newRow("plain, half way") << "earlier.gbk" << 20;
}

void TestOperations::backupCancelled() {
    QFETCH(QString, fileName);
    QFETCH(int, cancelAt);
    const QString targetFolder = folder(QStringLiteral("cancelled"));
    const QString target = QDir(targetFolder).filePath(fileName);
    // Stands at the target before the backup starts, so that a target opened or replaced too early
    // shows as changed content.
    const QByteArray earlier = "an earlier backup, to be kept";
    QVERIFY(writeFile(target, earlier));

    RecordingObserver observer(cancelAt);
    QVERIFY_THROWS_EXCEPTION(
        OperationCancelled,
        BackupOperation::run({serverLogin(), utf8(sourceDb), utf8(target)}, observer));
    // Asked no more once it said stop; the server's output was read to its
    // end, so none of the server's work outlives the operation.
    QCOMPARE(observer.questions, cancelAt == 0 ? 1 : observer.waits + cancelAt);
    QVERIFY(observer.inOrder);
    // No line may announce a saved or zipped file when the operation was stopped.
    QVERIFY(observer.lines.isEmpty());
    QCOMPARE(contentOf(target), earlier);
    // The earlier file must be the folder's sole entry: a half-written or temporary file left
    // beside it would show here.
    QCOMPARE(entries(targetFolder), QStringList{fileName});
    QVERIFY(!QFileInfo::exists(workPath));

    // The server is not left writing: the next backup goes through.
    RecordingObserver again;
    BackupOperation::run({serverLogin(), utf8(sourceDb), utf8(target)}, again);
    // The earlier text is 29 bytes long, so a size above 1000 means that this second run did
    // replace it.
    QVERIFY(contentOf(target).size() > 1000);
}

// The backup comes straight from gbak, so no BackupOperation has a part in the outcome. The
// database to restore over has 40 records against the backup's 3000: had the restore gone through,
// its digest would differ from the one taken before.
void TestOperations::restoreCancelledBeforeTheServer() {
    const QString backup = QDir(folder(QStringLiteral("restore-cancelled"))).filePath("b.gbk");
    ServerFixture::gbakBackup(sourceDb, backup);
    const QString database = ServerFixture::freshPath(QStringLiteral("workflow_kept.fdb"));
    ServerFixture::createDatabase(database, 40);
    const QString before = ServerFixture::clientsDigest(database);

    RecordingObserver observer(0);
    QVERIFY_THROWS_EXCEPTION(
        OperationCancelled,
        RestoreOperation::run({serverLogin(), utf8(backup), utf8(database), false}, observer));
    // The stop was heard before anything was fetched from the server.
    QCOMPARE(observer.fetches, 0);
    QCOMPARE(ServerFixture::clientsDigest(database), before);
    QVERIFY(!QFileInfo::exists(workPath));
}

// While another operation holds the working file, a backup or a restore is
// refused at once and touches nothing: neither the other's working file nor
// its own target or database.
void TestOperations::secondOperationRefused_data() {
    QTest::addColumn<bool>("backup");
    QTest::newRow("backup") << true;
    QTest::newRow("restore") << false;
}

// Both rows prepare the target and the database and check both afterwards, so a refused operation
// is also seen to leave alone what the other kind would write.
void TestOperations::secondOperationRefused() {
    QFETCH(bool, backup);
    const QString files = folder(QStringLiteral("refused"));
    const QString target = QDir(files).filePath(QStringLiteral("earlier.gbz"));
    const QByteArray earlier = "an earlier backup, to be kept";
    QVERIFY(writeFile(target, earlier));
    const QString source = QDir(files).filePath(QStringLiteral("source.gbk"));
    ServerFixture::gbakBackup(sourceDb, source);
    const QString database = ServerFixture::freshPath(QStringLiteral("workflow_untouched.fdb"));
    ServerFixture::createDatabase(database, 40);
    const QString before = ServerFixture::clientsDigest(database);
    // Written before the lock is taken, with a text no backup would hold, so that a working file
    // truncated or deleted by the refused operation is noticed.
    const QByteArray othersWork = "the other operation's working file";
    QVERIFY(writeFile(workPath, othersWork));

    // Held by this object to the end of the function, so the operation below and the checks after
    // it run while the lock is still taken.
    const WorkFileLock other(utf8(workPath));
    RecordingObserver observer;
    // The message is compared as well, which is why the exception is caught here; a backup and a
    // restore must give the same one.
    try {
        if (backup)
            BackupOperation::run({serverLogin(), utf8(sourceDb), utf8(target)}, observer);
        else
            RestoreOperation::run({serverLogin(), utf8(source), utf8(database), false}, observer);
        QFAIL("the second operation ran");
    } catch (const Exception& e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 "Le fichier de travail " + workPath +
                     " est déjà utilisé par une autre sauvegarde ou restauration");
    }
    QCOMPARE(observer.fetches, 0);
    QVERIFY(observer.lines.isEmpty());
    QCOMPARE(contentOf(workPath), othersWork);
    QCOMPARE(contentOf(target), earlier);
    QCOMPARE(ServerFixture::clientsDigest(database), before);
}

// The working file is deleted when the backup ends: a backup written there
// would be reported done, then lost. Every other file of the working folder
// is the program's own, which a backup would replace.
void TestOperations::backupOntoTheWorkFileRefused_data() {
    // The rows are made before init() runs for the first of them, so nothing here relies on the
    // working file being there; paths are only put together.
    QTest::addColumn<QString>("target");
    // Tells which of two refusals is expected: true for the working file itself under whatever
    // spelling, false for another name inside its folder.
    QTest::addColumn<bool>("workingFile");
    const QString folder = QFileInfo(workPath).path();
    const QString link = QDir(filesDir).filePath(QStringLiteral("work-link"));
    // QFile::link() does not replace an existing name, so a link already there goes first.
    QFile::remove(link);
    QFile::link(folder, link);
    QTest::newRow("as the log shows it") << workPath << true;
    // With a working folder /d/work this gives /d/work/../work/_temp.gbk: another text for the
    // same file, which a plain comparison of strings would let through.
    QTest::newRow("through ..") << folder + "/../" + QFileInfo(folder).fileName() + "/_temp.gbk"
                                << true;
    QTest::newRow("through a link") << link + "/_temp.gbk" << true;
    QTest::newRow("the pipe of a safety copy") << folder + "/_safety.gbk" << false;
    // Here the target is in a subfolder and reached by a link, so the refusal has to cover the
    // whole tree below the real folder.
    QTest::newRow("a safety copy, through a link")
        << link + "/replaced/base.12345678.2025-01-01_000000-000.gbz" << false;
    QTest::newRow("a name of its own in the folder") << folder + "/autre.gbz" << false;
}

void TestOperations::backupOntoTheWorkFileRefused() {
    QFETCH(QString, target);
    QFETCH(bool, workingFile);
    // Gives the working file a content to lose: a refusal that came after it had been opened for
    // writing would show below.
    const QByteArray left = "left by a restore that failed";
    QVERIFY(writeFile(workPath, left));
    const QString folder = QFileInfo(workPath).path();
    // Asked beforehand because the answer depends on the row: a target that is the working file
    // exists already, written just above. The refusal must neither create nor delete it.
    const bool existed = QFileInfo::exists(target);
    RecordingObserver observer;
    try {
        BackupOperation::run({serverLogin(), utf8(sourceDb), utf8(target)}, observer);
        QFAIL("the backup ran");
    } catch (const Exception& e) {
        // The target is quoted as it was given, link or .. included, while the folder is named by
        // its real path.
        QCOMPARE(QString::fromUtf8(e.what()),
                 workingFile ? "Le fichier à créer " + target +
                                   " est le fichier de travail du programme : choisissez un "
                                   "autre fichier"
                             : "Le fichier à créer " + target +
                                   " est dans le dossier de travail du programme " + folder +
                                   " : choisissez un autre fichier");
    }
    QCOMPARE(observer.fetches, 0);
    QCOMPARE(contentOf(workPath), left);
    QCOMPARE(QFileInfo::exists(target), existed);
    QVERIFY2(ServerFixture::unavailableReason().isEmpty(), "the server no longer answers");
}

// A compressed backup is unpacked whatever its name says; the log says so.
void TestOperations::restoreDecidedByContents_data() {
    // The prefix is put before the bytes of a real .gbz. The first row changes the name alone; in
    // the second the file no longer begins with the magic of a zstd data frame, so a look at the
    // first four bytes for that magic would take it for a plain backup.
    QTest::addColumn<QByteArray>("prefix");
    QTest::newRow("a .gbz renamed .gbk") << QByteArray();
    // A skippable frame (magic 0x184D2A5E, 4 bytes) before the data.
    QTest::newRow("after a skippable frame")
        << QByteArray::fromHex("5e2a4d1804000000") + QByteArray("meta");
}

void TestOperations::restoreDecidedByContents() {
    QFETCH(QByteArray, prefix);
    const QString files = folder(QStringLiteral("by-contents"));
    const QString gbz = QDir(files).filePath(QStringLiteral("base.gbz"));
    RecordingObserver backup;
    BackupOperation::run({serverLogin(), utf8(sourceDb), utf8(gbz)}, backup);
    const QString renamed = QDir(files).filePath(QStringLiteral("renamed.gbk"));
    QVERIFY(writeFile(renamed, prefix + contentOf(gbz)));
    const QString database = ServerFixture::freshPath(QStringLiteral("workflow_renamed.fdb"));
    // The restore goes over an existing database of 40 records, so the digest can match the
    // source's only if the contents were really replaced.
    ServerFixture::createDatabase(database, 40);

    RecordingObserver restore;
    RestoreOperation::run({serverLogin(), utf8(renamed), utf8(database), false}, restore);
    // Just the first line matters here, the one that tells unpacking from copying. value(0) gives
    // an empty string if nothing was told, so the comparison fails instead of reading past the
    // list.
    QCOMPARE(restore.lines.value(0), "Fichier " + renamed + " dézippé vers : " + workPath);
    QCOMPARE(ServerFixture::clientsDigest(database), sourceDigest);
}

// Runs under a QCoreApplication, so no display is needed. The .moc file is included after it
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestOperations)
#include "tst_operations.moc"
