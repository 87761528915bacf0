// Verified backups against the real server: a good backup is proven by its
// restore and replaces the previous one; a damaged one never does.
#include "RecordingObserver.h"
#include "ServerFixture.h"
#include "ServerLogin.h"
#include "TestFiles.h"
#include "utils/FonctionsUtiles.h"
#include "workflow/BackupOperation.h"
#include "workflow/RestoreOperation.h"
#include "workflow/verification/VerificationFailed.h"
#include "workflow/workfolder/KilledRun.h"
#include "workflow/workfolder/WorkFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

using namespace TestFiles;

namespace {

// At times the server drops the service's connection when gbak stops at the
// unexpected end of a backup file, instead of ending its output: the
// operation fails all the same, with the connection's text.
bool endedByServer(const QString& message) {
    return message.contains(QStringLiteral("Error reading data from the connection"));
}

// Passed as the last member of a BackupRequest, so it gets the path of the backup being written
// and shortens that file in place: 1001 bytes become 500. The start of the file stays intact, so
// only reading through to the end reveals the damage.
void cutInHalf(const std::string& path) {
    QFile file(QString::fromStdString(path));
    file.resize(file.size() / 2);
}

} // namespace

// QtTest runs initTestCase once, then init before each test function and each of its data rows.
// The source database and its digest are made once and shared, so a test may read the source but
// must not change it.
class TestVerification : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void verifiedBackup_data();
    void verifiedBackup();
    void damagedBackupRefused_data();
    void damagedBackupRefused();
    void scratchLeftByAKilledRunRemoved();

private:
    QString freshFolder(const QString& name) const;

    QString filesDir;
    QString workPath;
    // Where a verification restores the backup to prove it; no file may be left there once a run
    // has ended, passed or failed.
    QString scratch;
    QString sourceDb;
    QString sourceDigest;
};

void TestVerification::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    // Comes before the two path lookups below, so that they are made with the data home the
    // operations will run under.
    ServerFixture::useServerWritableDataHome(QStringLiteral("verification-data"));
    workPath = QString::fromStdString(WorkFile::path());
    scratch = QString::fromStdString(GetWorkFilePath("_verification.fdb", "", true));
    filesDir = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("verification-files"));
    QVERIFY(freshSharedFolder(filesDir));
    sourceDb = ServerFixture::freshPath(QStringLiteral("verification_source.fdb"));
    // The 3000 records come back in the "3000 enregistrements" lines the tests expect; change both
    // together.
    ServerFixture::createDatabase(sourceDb, 3000);
    sourceDigest = ServerFixture::clientsDigest(sourceDb);
}

void TestVerification::init() {
    QFile::remove(workPath);
}

// The tests compare the whole list of entries of this folder, so it has to start without files of
// an earlier run.
QString TestVerification::freshFolder(const QString& name) const {
    const QString path = QDir(filesDir).filePath(name);
    freshSharedFolder(path);
    return path;
}

void TestVerification::verifiedBackup_data() {
    QTest::addColumn<QString>("fileName");
    // Only the start of the line: the test appends the target's path to it.
    QTest::addColumn<QString>("lastLine");
    QTest::newRow("compressed") << "base.gbz"
                                << "Fichier gbk zippé en ";
    QTest::newRow("plain") << "base.gbk"
                           << "Fichier gbk copié vers ";
}

void TestVerification::verifiedBackup() {
    QFETCH(QString, fileName);
    QFETCH(QString, lastLine);
    const QString folder = freshFolder(QStringLiteral("verified"));
    const QString target = QDir(folder).filePath(fileName);
    // With a file already at the target, the run has to replace it, not merely create one.
    QVERIFY(writeFile(target, "an earlier backup"));

    RecordingObserver observer;
    BackupOperation::run({serverLogin(), utf8(sourceDb), utf8(target), true}, observer);
    // The whole list is compared, so the order counts too: the verification is reported before the
    // line that names the target.
    QCOMPARE(observer.lines, QStringList({"Fichier sauvegardé vers " + workPath,
                                          "sauvegarde vérifiée : 1 table, 3000 enregistrements",
                                          lastLine + target}));
    QCOMPARE(entries(folder), QStringList{fileName});
    QVERIFY(!QFileInfo::exists(scratch));
    QVERIFY(!QFileInfo::exists(workPath));

    // The observer's lines only give counts. Restoring the target and comparing digests shows that
    // the records themselves survived.
    const QString restored = ServerFixture::freshPath(QStringLiteral("verification_check.fdb"));
    RecordingObserver restore;
    RestoreOperation::run({serverLogin(), utf8(target), utf8(restored), false}, restore);
    QCOMPARE(ServerFixture::clientsDigest(restored), sourceDigest);
}

void TestVerification::damagedBackupRefused_data() {
    QTest::addColumn<QString>("fileName");
    // The two formats fail at different steps: half a .gbz already fails to unpack, while half a
    // .gbk reaches the restore, which then does not finish.
    QTest::addColumn<QString>("why");
    QTest::newRow("compressed, cut short") << "base.gbz"
                                           << "Impossible de dézipper le fichier ";
    QTest::newRow("plain, cut short") << "base.gbk"
                                      << "n'est pas allée à son terme";
}

// The file cut on its way to the target, as a disk or a network might.
void TestVerification::damagedBackupRefused() {
    QFETCH(QString, fileName);
    QFETCH(QString, why);
    const QString folder = freshFolder(QStringLiteral("damaged"));
    const QString target = QDir(folder).filePath(fileName);
    const QByteArray earlier = "an earlier backup, to be kept";
    QVERIFY(writeFile(target, earlier));

    BackupRequest request{serverLogin(), utf8(sourceDb), utf8(target), true, cutInHalf};
    RecordingObserver observer;
    try {
        BackupOperation::run(request, observer);
        // Reached only when the run throws nothing. An exception of another type is not caught
        // below and fails the test as well.
        QFAIL("a damaged backup passed");
    } catch (const VerificationFailed& e) {
        const QString message = QString::fromUtf8(e.what());
        QVERIFY2(message.startsWith("La vérification de la sauvegarde a échoué : "), e.what());
        // Either reason will do, since the server may drop the connection before gbak's own
        // message arrives.
        QVERIFY2(message.contains(why) || endedByServer(message), e.what());
        // For base.gbz the message has to end with base.gbz.echec-verification, the name under
        // which the refused backup is then looked for in the folder.
        QVERIFY2(message.endsWith(target +
                                  " est inchangé ; la nouvelle sauvegarde est gardée "
                                  "sous " +
                                  target + ".echec-verification"),
                 e.what());
    }
    // Compared by content, since a replaced target would still have the same name.
    QCOMPARE(contentOf(target), earlier);
    QCOMPARE(entries(folder), QStringList({fileName, fileName + ".echec-verification"}));
    QVERIFY(!QFileInfo::exists(scratch));
    QVERIFY(!QFileInfo::exists(workPath));

    // That run ended by itself: the next start keeps what it kept, and has
    // nothing to say of it.
    QStringList said;
    KilledRun::tidyUpAtStart(
        serverLogin(), [&](const std::string& line) { said << QString::fromStdString(line); },
        [](const std::string&, const std::string&) { return std::string(); });
    QCOMPARE(said, QStringList());
    QCOMPARE(entries(folder), QStringList({fileName, fileName + ".echec-verification"}));
}

// A run killed while it verified left its scratch database; the next one
// removes it, and its own, and passes.
void TestVerification::scratchLeftByAKilledRunRemoved() {
    // A real restore onto the scratch path stands in for the killed run, so what the next run has
    // to remove is a database made by the server.
    ServerFixture::gbakBackup(sourceDb, QDir(filesDir).filePath(QStringLiteral("left.gbk")));
    RecordingObserver first;
    RestoreOperation::run({serverLogin(), utf8(QDir(filesDir).filePath(QStringLiteral("left.gbk"))),
                           utf8(scratch), false},
                          first);
    // Without this check the last one could pass with nothing ever having been there to remove.
    QVERIFY(QFileInfo::exists(scratch));

    const QString target = QDir(freshFolder(QStringLiteral("after-kill"))).filePath("b.gbz");
    RecordingObserver observer;
    BackupOperation::run({serverLogin(), utf8(sourceDb), utf8(target), true}, observer);
    // The verification restores to the same scratch path, so this line appears only if the
    // leftover did not get in its way.
    QVERIFY(observer.lines.contains("sauvegarde vérifiée : 1 table, 3000 enregistrements"));
    QVERIFY(!QFileInfo::exists(scratch));
}

QTEST_GUILESS_MAIN(TestVerification)
#include "tst_verification.moc"
