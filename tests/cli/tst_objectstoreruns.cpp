// Backups kept in the object store of scripts/object-store.sh (Swift's S3
// API, which checks every signature), made and restored by the program run
// as a process against the real Firebird server: a backup of several parts
// and its restore, the object against a local backup of the same database
// (read by Debian's aws), --verify, a page-level chain, the store stopped
// half way, a wrong secret, --keep over a listing of more than one page,
// SIGTERM during the upload. A key with ".." is the object's own; the
// store's refusals and bad names are told at once, naming the object; two
// backups of one key at once both end well; the upload of a killed run is
// aborted by the next backup of the key.
#include "CliRun.h"
#include "ServerFixture.h"
#include "TestFiles.h"
#include "TestStore.h"

#include "objectstore/StoreClient.h"

#include <QDir>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <csignal>

using namespace TestFiles;

namespace {

// The store's test account; the secret must show nowhere.
const QString secret = QStringLiteral("testing");

// The plain backup of a .gbz, by the zstd command line.
QByteArray unpacked(const QString& gbz) {
    QProcess zstd;
    zstd.start("zstd", {"-d", "-c", "-q", gbz});
    if (!zstd.waitForFinished(120000) || zstd.exitCode() != 0)
        return {};
    return zstd.readAllStandardOutput();
}

// The object store script: stop or start.
void objectStore(const QString& command) {
    QProcess script;
    script.start(QStringLiteral(SR_SOURCE_DIR "/scripts/object-store.sh"), {command});
    if (!script.waitForFinished(120000) || script.exitCode() != 0)
        qFatal("object-store.sh %s failed: %s", qPrintable(command),
               script.readAllStandardError().constData());
}

QByteArray objectBytes(const std::string& bucket, const std::string& key) {
    return TestStore::aws({"s3", "cp", QString::fromStdString("s3://" + bucket + "/" + key), "-"});
}

} // namespace

class TestObjectStoreRuns : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void backupOfSeveralPartsRestores();
    void verifiedBackup();
    void pageChainInTheStore();
    void storeStoppedHalfWay();
    void wrongSecret();
    void keepOverAListingOfManyPages();
    void sigtermDuringTheUpload();
    void keyWithDotSegments();
    void storeRefusalsNameTheObject_data();
    void storeRefusalsNameTheObject();
    void badNamesRefusedAtOnce_data();
    void badNamesRefusedAtOnce();
    void twoBackupsOfOneKeyAtOnce();
    void uploadOfAKilledRunAbortedByTheNext();

private:
    QProcessEnvironment environment() const;
    // The program with `arguments` and the test server's --server.
    std::unique_ptr<CliRun> start(const QStringList& arguments,
                                  const QProcessEnvironment& environment) const;
    QString digest(const QString& database) const;
    // The arguments of a backup of the source database to `object`, or of a
    // restore of `object`.
    QStringList backupOrRestore(const QString& command, const QString& object) const;
    // Waits until the bucket has an upload under way; false after a minute.
    bool uploadStarts(CliRun& run) const;

    QString filesDir;
    QString sourceDb;
    QString sourceDigest;
    std::string bucket;
    QString endpoint;
};

QProcessEnvironment TestObjectStoreRuns::environment() const {
    QProcessEnvironment environment = CliRun::environment();
    const StoreSettings store = TestStore::settings();
    environment.insert("AWS_ACCESS_KEY_ID", QString::fromStdString(store.accessKey));
    environment.insert("AWS_SECRET_ACCESS_KEY", QString::fromStdString(store.secretKey));
    environment.insert("AWS_REGION", QString::fromStdString(store.region));
    environment.insert("AWS_ENDPOINT_URL", endpoint);
    environment.remove("AWS_PROFILE");
    return environment;
}

std::unique_ptr<CliRun> TestObjectStoreRuns::start(const QStringList& arguments,
                                                   const QProcessEnvironment& environment) const {
    return std::make_unique<CliRun>(arguments + QStringList{"--server", ServerFixture::server()},
                                    environment);
}

// The rows of CLIENTS and of the table of random bytes.
QString TestObjectStoreRuns::digest(const QString& database) const {
    return ServerFixture::clientsDigest(database) +
           ServerFixture::isql(database, TestStore::noiseDigestSql());
}

QStringList TestObjectStoreRuns::backupOrRestore(const QString& command,
                                                 const QString& object) const {
    if (command == "backup")
        return {"backup", "--database", sourceDb, "--output", object};
    return {"restore", "--input", object, "--database",
            ServerFixture::freshPath(QStringLiteral("object_store_refused.fdb"))};
}

void TestObjectStoreRuns::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    QVERIFY(!CliRun::freshWorkFolder(QStringLiteral("object-store-runs")).isEmpty());
    filesDir = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("object-store-files"));
    QVERIFY(freshSharedFolder(filesDir));
    endpoint = QString::fromStdString(TestStore::settings().endpoint);
    bucket = TestStore::freshBucket("cli");
    // About 20 MB that do not compress: a .gbz of three parts of 8 MiB.
    sourceDb = ServerFixture::freshPath(QStringLiteral("object_store_source.fdb"));
    ServerFixture::createDatabase(sourceDb, 300);
    ServerFixture::isql(sourceDb, TestStore::noiseTableSql());
    sourceDigest = digest(sourceDb);
}

bool TestObjectStoreRuns::uploadStarts(CliRun& run) const {
    return waitUntil([&] { return !run.running() || TestStore::uploadsIn(bucket) > 0; }, 60000) &&
           run.running();
}

// The object is the backup a local file would be: the same plain backup
// but for the time in its header. Then it restores, read from the store.
void TestObjectStoreRuns::backupOfSeveralPartsRestores() {
    const auto backup =
        start({"backup", "--database", sourceDb, "--output",
               QString::fromStdString("s3://" + bucket + "/daily/{database}_{date}.gbz"), "--json"},
              environment());
    QVERIFY2(backup->finish() && backup->status() == 0, qPrintable(backup->report()));
    const QString object = backup->json().value("file").toString();
    QVERIFY2(object.startsWith(
                 QString::fromStdString("s3://" + bucket + "/daily/" + "object_store_source_")),
             qPrintable(object));
    QVERIFY2(backup->json().value("bytes").toInteger() > 16 << 20, qPrintable(backup->report()));
    QVERIFY(!backup->out().contains(secret) && !backup->err().contains(secret));

    const QString local = QDir(filesDir).filePath(QStringLiteral("local.gbz"));
    const auto localBackup =
        start({"backup", "--database", sourceDb, "--output", local}, environment());
    QVERIFY2(localBackup->finish() && localBackup->status() == 0,
             qPrintable(localBackup->report()));
    const QString downloaded = QDir(filesDir).filePath(QStringLiteral("downloaded.gbz"));
    TestStore::aws({"s3", "cp", object, downloaded});
    const QByteArray fromStore = unpacked(downloaded);
    const QByteArray fromFile = unpacked(local);
    QVERIFY(fromStore.size() > 16 << 20);
    QCOMPARE(fromStore.size(), fromFile.size());
    qsizetype differing = 0;
    for (qsizetype at = 0; at < fromStore.size(); ++at)
        differing += fromStore[at] != fromFile[at];
    QVERIFY2(differing <= 16, qPrintable(QString::number(differing) + " bytes differ"));

    const QString restored = ServerFixture::freshPath(QStringLiteral("object_store_restored.fdb"));
    const auto restore =
        start({"restore", "--input", object, "--database", restored, "--json"}, environment());
    QVERIFY2(restore->finish() && restore->status() == 0, qPrintable(restore->report()));
    QCOMPARE(digest(restored), sourceDigest);
    QCOMPARE(restore->json().value("bytes").toInteger(), backup->json().value("bytes").toInteger());
}

// The proof restores what the store holds; the object keeps its name only
// once proven, with --endpoint in place of the environment's.
void TestObjectStoreRuns::verifiedBackup() {
    QProcessEnvironment withoutEndpoint = environment();
    withoutEndpoint.remove("AWS_ENDPOINT_URL");
    const QString target = QString::fromStdString("s3://" + bucket + "/verified/base.gbk");
    const auto run = start(
        {"backup", "--database", sourceDb, "--output", target, "--verify", "--endpoint", endpoint},
        withoutEndpoint);
    QVERIFY2(run->finish() && run->status() == 0, qPrintable(run->report()));
    QVERIFY2(run->out().contains("sauvegarde vérifiée"), qPrintable(run->report()));
    std::vector<std::string> keys = StoreClient(TestStore::settings()).list(bucket, "verified/");
    QCOMPARE(keys, std::vector<std::string>{"verified/base.gbk"});
}

// A level 0 and a level 1 kept in the store: the level 1 is verified by
// restoring the chain it finds beside it in the store, and restores the rows
// as they were when it was taken.
void TestObjectStoreRuns::pageChainInTheStore() {
    const QString database = ServerFixture::freshPath(QStringLiteral("object_store_pages.fdb"));
    ServerFixture::createDatabase(database, 200);
    const QString folder = QString::fromStdString("s3://" + bucket + "/pages/");
    const auto level0 =
        start({"backup", "--database", database, "--output", folder + "base-0.nbz", "--level", "0"},
              environment());
    QVERIFY2(level0->finish() && level0->status() == 0, qPrintable(level0->report()));
    ServerFixture::isql(database,
                        QStringLiteral("UPDATE CLIENTS SET AMOUNT = AMOUNT + 1 WHERE ID < 50; "
                                       "COMMIT;"));
    const QString changed = ServerFixture::clientsDigest(database);
    const auto level1 = start({"backup", "--database", database, "--output", folder + "base-1.nbz",
                               "--level", "1", "--verify"},
                              environment());
    QVERIFY2(level1->finish() && level1->status() == 0, qPrintable(level1->report()));
    QVERIFY2(level1->out().contains("sauvegarde vérifiée"), qPrintable(level1->report()));
    // A level under the name of the level 0 it rests on is refused, the
    // chain left whole for the restore below.
    const auto overItsBase = start(
        {"backup", "--database", database, "--output", folder + "base-0.nbz", "--level", "1"},
        environment());
    QVERIFY(overItsBase->finish());
    QCOMPARE(overItsBase->status(), 1);
    QVERIFY2(overItsBase->err().contains("ne remplace jamais un fichier de sa propre chaîne"),
             qPrintable(overItsBase->report()));

    const QString restored =
        ServerFixture::freshPath(QStringLiteral("object_store_pages_restored.fdb"));
    const auto restore =
        start({"restore", "--input", folder + "base-1.nbz", "--database", restored}, environment());
    QVERIFY2(restore->finish() && restore->status() == 0, qPrintable(restore->report()));
    QCOMPARE(ServerFixture::clientsDigest(restored), changed);
}

// The store goes away half way: the run fails with the store's sentence,
// the earlier object stays; the upload it could not abort is aborted by the
// next upload of the same key.
void TestObjectStoreRuns::storeStoppedHalfWay() {
    const std::string key = "stopped/base.gbz";
    StoreClient(TestStore::settings()).put({bucket, key}, "an earlier backup");
    const QStringList arguments{"backup",
                                "--database",
                                sourceDb,
                                "--output",
                                QString::fromStdString("s3://" + bucket + "/" + key),
                                "--limit-rate",
                                "2M"};
    const auto run = start(arguments, environment());
    QVERIFY2(uploadStarts(*run), qPrintable(run->report()));
    objectStore("stop");
    const bool ended = run->finish(180000);
    objectStore("start");
    QVERIFY2(ended && run->status() == 1, qPrintable(run->report()));
    QVERIFY2(run->err().contains("Stockage objet") && run->err().contains("ne répond pas"),
             qPrintable(run->report()));
    QCOMPARE(objectBytes(bucket, key), QByteArray("an earlier backup"));
    const auto again = start(arguments.mid(0, 5), environment());
    QVERIFY2(again->finish() && again->status() == 0, qPrintable(again->report()));
    QCOMPARE(TestStore::uploadsIn(bucket), 0);
}

void TestObjectStoreRuns::wrongSecret() {
    QProcessEnvironment wrong = environment();
    wrong.insert("AWS_SECRET_ACCESS_KEY", "not-the-secret-42");
    const QString target = QString::fromStdString("s3://" + bucket + "/wrong/base.gbz");
    const auto run = start({"backup", "--database", sourceDb, "--output", target, "--json"}, wrong);
    QVERIFY2(run->finish() && run->status() == 1, qPrintable(run->report()));
    QVERIFY2(run->err().contains("SignatureDoesNotMatch") &&
                 run->err().contains("vérifiez AWS_SECRET_ACCESS_KEY"),
             qPrintable(run->report()));
    QVERIFY(!run->out().contains("not-the-secret-42") && !run->err().contains("not-the-secret-42"));
    QVERIFY(StoreClient(TestStore::settings()).list(bucket, "wrong/").empty());
    QCOMPARE(TestStore::uploadsIn(bucket), 0);
}

// More than 1,000 objects of other names come first in the listing: the
// backups of the pattern are on its second page.
void TestObjectStoreRuns::keepOverAListingOfManyPages() {
    StoreClient client(TestStore::settings());
    for (int index = 0; index < 1005; ++index)
        client.put({bucket, "kept/other-" + std::to_string(index)}, "x");
    for (const char* day : {"01", "02", "03"})
        client.put({bucket, std::string("kept/object_store_source_2020-01-") + day + "_000000.gbz"},
                   "an old backup");
    const auto run =
        start({"backup", "--database", sourceDb, "--output",
               QString::fromStdString("s3://" + bucket + "/kept/{database}_{date}.gbz"), "--keep",
               "2", "--json"},
              environment());
    QVERIFY2(run->finish() && run->status() == 0, qPrintable(run->report()));
    const std::vector<std::string> keys = client.list(bucket, "kept/");
    QCOMPARE(keys.size(), std::size_t{1005 + 2});
    const std::string written =
        run->json().value("file").toString().toStdString().substr(("s3://" + bucket + "/").size());
    QVERIFY(std::count(keys.begin(), keys.end(), written) == 1);
    QVERIFY(std::count(keys.begin(), keys.end(),
                       "kept/object_store_source_2020-01-03_000000.gbz") == 1);
    QVERIFY2(run->out().contains("Ancienne sauvegarde supprimée : s3://" +
                                 QString::fromStdString(bucket) +
                                 "/kept/object_store_source_2020-01-01_000000.gbz"),
             qPrintable(run->report()));
}

void TestObjectStoreRuns::sigtermDuringTheUpload() {
    const std::string key = "stopped-by-signal/base.gbz";
    const auto run = start({"backup", "--database", sourceDb, "--output",
                            QString::fromStdString("s3://" + bucket + "/" + key), "--limit-rate",
                            "1M", "--json"},
                           environment());
    QVERIFY2(uploadStarts(*run), qPrintable(run->report()));
    run->signal(SIGTERM);
    QVERIFY2(run->finish() && run->status() == 1, qPrintable(run->report()));
    QCOMPARE(run->json().value("outcome").toString(), QStringLiteral("cancelled"));
    QCOMPARE(TestStore::uploadsIn(bucket), 0);
    QVERIFY(StoreClient(TestStore::settings()).list(bucket, "stopped-by-signal/").empty());
}

// Kept as written, with its "..": neither folded into "other/escaped.gbz"
// nor put into the bucket `other`. The proof reads it back and puts it under
// its name by a copy.
void TestObjectStoreRuns::keyWithDotSegments() {
    const std::string other = TestStore::freshBucket("cli-other");
    const std::string key = "../" + other + "/escaped.gbz";
    const QString name = QString::fromStdString("s3://" + bucket + "/" + key);
    const auto run = start(
        {"backup", "--database", sourceDb, "--output", name, "--verify", "--json"}, environment());
    QVERIFY2(run->finish() && run->status() == 0, qPrintable(run->report()));
    QCOMPARE(run->json().value("file").toString(), name);
    StoreClient client(TestStore::settings());
    QCOMPARE(client.list(bucket, "../" + other + "/"), std::vector<std::string>{key});
    QCOMPARE(client.list(other, ""), std::vector<std::string>{});
    client.remove({bucket, key});
}

// Said at once in the store's words, for the object named, not as a failure
// to compress the working file.
void TestObjectStoreRuns::storeRefusalsNameTheObject_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("said");
    for (const char* command : {"backup", "restore"}) {
        QTest::addRow("%s, wrong secret", command) << command << "secret"
                                                   << "vérifiez AWS_SECRET_ACCESS_KEY";
        QTest::addRow("%s, missing bucket", command) << command << "bucket"
                                                     << "le compartiment n'existe pas";
    }
}

void TestObjectStoreRuns::storeRefusalsNameTheObject() {
    QFETCH(QString, command);
    QFETCH(QString, what);
    QFETCH(QString, said);
    QProcessEnvironment refused = environment();
    QString object = QString::fromStdString("s3://" + bucket + "/refused/base.gbz");
    if (what == "secret")
        refused.insert("AWS_SECRET_ACCESS_KEY", "not-the-secret-42");
    else
        object = QStringLiteral("s3://no-such-bucket-here/refused/base.gbz");
    const auto run = start(backupOrRestore(command, object), refused);
    QVERIFY2(run->finish() && run->status() == 1, qPrintable(run->report()));
    QVERIFY2(run->err().startsWith("Stockage objet, " + object + " : ") &&
                 run->err().contains(said) && !run->err().contains("zipper"),
             qPrintable(run->report()));
}

void TestObjectStoreRuns::badNamesRefusedAtOnce_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("why");
    for (const char* command : {"backup", "restore"}) {
        QTest::addRow("%s, no bucket", command) << command << "s3:///x.gbz"
                                                << "il manque le compartiment";
        QTest::addRow("%s, a space in the bucket", command) << command << "s3://my bucket/x.gbz"
                                                            << "n'est pas un nom de compartiment";
    }
}

// Refused before the server is asked for anything: nothing is said of how
// the file travels, nothing of a working file.
void TestObjectStoreRuns::badNamesRefusedAtOnce() {
    QFETCH(QString, command);
    QFETCH(QString, name);
    QFETCH(QString, why);
    const auto run = start(backupOrRestore(command, name), environment());
    QVERIFY2(run->finish() && run->status() == 1, qPrintable(run->report()));
    QVERIFY2(run->err().startsWith("Adresse de stockage objet invalide : " + name + " : ") &&
                 run->err().contains(why) && run->out().isEmpty(),
             qPrintable(run->report()));
}

// The second backup, from a working folder of its own, starts and ends while
// the first one uploads: it leaves the first one's upload alone, and both
// end well.
void TestObjectStoreRuns::twoBackupsOfOneKeyAtOnce() {
    const QString object = QString::fromStdString("s3://" + bucket + "/together/base.gbz");
    const auto first =
        start({"backup", "--database", sourceDb, "--output", object, "--limit-rate", "1M"},
              environment());
    QVERIFY2(uploadStarts(*first), qPrintable(first->report()));
    const QString otherHome = QDir(ServerFixture::dataDir()).filePath("object-store-second");
    QVERIFY(ServerFixture::makeServerWorkFolder(otherHome, QStringLiteral("saverestore")));
    QProcessEnvironment otherFolder = environment();
    otherFolder.insert("XDG_DATA_HOME", otherHome);
    const auto second = start({"backup", "--database", sourceDb, "--output", object}, otherFolder);
    QVERIFY2(second->finish() && second->status() == 0, qPrintable(second->report()));
    QVERIFY2(first->running(), "the second backup ended after the first one");
    QVERIFY2(first->finish() && first->status() == 0, qPrintable(first->report()));
    QCOMPARE(TestStore::uploadsIn(bucket), 0);
}

// A run killed during its upload cannot abort it: the next backup of the key
// from this machine does.
void TestObjectStoreRuns::uploadOfAKilledRunAbortedByTheNext() {
    const QStringList arguments{"backup", "--database", sourceDb, "--output",
                                QString::fromStdString("s3://" + bucket + "/killed/base.gbz")};
    const auto killed = start(arguments + QStringList{"--limit-rate", "1M"}, environment());
    QVERIFY2(uploadStarts(*killed), qPrintable(killed->report()));
    killed->signal(SIGKILL);
    QVERIFY(!killed->finish());
    QCOMPARE(TestStore::uploadsIn(bucket), 1);
    const auto next = start(arguments, environment());
    QVERIFY2(next->finish() && next->status() == 0, qPrintable(next->report()));
    QCOMPARE(TestStore::uploadsIn(bucket), 0);
}

QTEST_GUILESS_MAIN(TestObjectStoreRuns)
#include "tst_objectstoreruns.moc"
