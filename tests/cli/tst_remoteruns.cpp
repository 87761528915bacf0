// A server that cannot see this program's files (the second server of
// scripts/remote-server.sh): the window and the command line back up and
// restore through the service connection, a connection lost half way
// leaves everything as it was, and the server's own texts reach the user.
#include "CliRun.h"
#include "DrivenRun.h"
#include "EnvironmentScope.h"
#include "FailureOf.h"
#include "RecordingObserver.h"
#include "RemoteServer.h"
#include "ServerFixture.h"
#include "TestFiles.h"
#include "workflow/BackupOperation.h"
#include "workflow/OperationCancelled.h"
#include "workflow/RestoreOperation.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <thread>

using namespace TestFiles;

namespace {

const QString kStreamedLine = QStringLiteral(" ne voit pas le dossier ");

// Stops the server at a given fetch, as a network or a machine might, and
// starts it again on a thread of its own so that the operation can put
// things back once it answers.
class LosingObserver : public RecordingObserver {
public:
    // With `afterLine`, only once the log holds a line that starts with it.
    LosingObserver(int stopAtFetch, const QString& afterLine)
        : stopAt(stopAtFetch), after(afterLine) {}
    ~LosingObserver() override { settle(); }
    // Waits until the server started again answers.
    void settle() {
        if (restarting.joinable())
            restarting.join();
    }
    void fetched(int fetchNumber) override {
        RecordingObserver::fetched(fetchNumber);
        if (stopped || fetchNumber < stopAt ||
            (!after.isEmpty() && lines.filter(QRegularExpression("^" + after)).isEmpty()))
            return;
        stopped = true;
        RemoteServer::stop();
        restarting = std::thread([] { RemoteServer::start(); });
    }
    bool stopped = false;

private:
    int stopAt;
    QString after;
    std::thread restarting;
};

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TestRemoteRuns : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void windowAndCommandLine_data();
    void windowAndCommandLine();
    void lostConnection_data();
    void lostConnection();
    void serverTexts_data();
    void serverTexts();
    void cancelledBackup();
    void damagedSourcePutsBack_data();
    void damagedSourcePutsBack();
    void undoNeverCrossesServers();

private:
    ServiceLogin login(const QString& password = {}) const;
    QString runWindow(const QStringList& arguments, const QString& ending);
    QString windowBox(const QStringList& arguments, const TestServer& server);
    CliRun* runCli(const QStringList& arguments);

    TestServer remote;
    QString workFolder;
    QString filesDir;
    QString sourceDb;
    QString sourceDigest;
};

void TestRemoteRuns::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    remote = RemoteServer::server();
    const QString reason = ServerFixture::unavailableReason(remote);
    QVERIFY2(reason.isEmpty(), qPrintable(reason));
    workFolder = CliRun::freshWorkFolder(QStringLiteral("remote-runs"));
    QVERIFY(!workFolder.isEmpty());
    // The window's program has a working folder of its own name.
    QVERIFY(!CliRun::freshWorkFolder(QStringLiteral("remote-runs"),
                                     QStringLiteral("saverestore-driven"))
                 .isEmpty());
    filesDir = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("remote-runs-files"));
    QVERIFY(freshSharedFolder(filesDir));
    sourceDb = ServerFixture::freshPath(QStringLiteral("remote_source.fdb"), remote);
    ServerFixture::createDatabase(sourceDb, 5000, remote);
    sourceDigest = ServerFixture::clientsDigest(sourceDb, remote);
    // Backups of the source for the restores that fail.
    for (const QString& name : {QStringLiteral("source.gbz"), QStringLiteral("source.gbk")}) {
        RecordingObserver observer;
        BackupOperation::run(
            {login(), sourceDb.toStdString(), QDir(filesDir).filePath(name).toStdString()},
            observer);
    }
}

ServiceLogin TestRemoteRuns::login(const QString& password) const {
    return {remote.server.toStdString(), remote.user.toStdString(),
            (password.isEmpty() ? remote.password : password).toStdString()};
}

// Empty when the box that ends the window's click says `ending`; otherwise what it said.
QString TestRemoteRuns::runWindow(const QStringList& arguments, const QString& ending) {
    const QString box = windowBox(arguments, remote);
    return box == ending ? QString() : box;
}

// The text of the box that ends the window's click, the boxes filled for `server`.
QString TestRemoteRuns::windowBox(const QStringList& arguments, const TestServer& server) {
    EnvironmentScope environment;
    environment.set("SR_TEST_SERVER", server.server);
    environment.set("SR_TEST_PASSWORD", server.password);
    const QString configHome = QDir(filesDir).filePath(QStringLiteral("config"));
    freshSharedFolder(configHome);
    return DrivenRun::boxOfClick(arguments, configHome);
}

CliRun* TestRemoteRuns::runCli(const QStringList& arguments) {
    QProcessEnvironment environment = CliRun::environment();
    environment.insert(QStringLiteral("ISC_PASSWORD"), remote.password);
    auto* run = new CliRun(QStringList(arguments) << "--server" << remote.server, environment);
    run->finish();
    return run;
}

void TestRemoteRuns::windowAndCommandLine_data() {
    QTest::addColumn<bool>("windowBacksUp");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("command line to window, compressed") << false << "by-cli.gbz";
    QTest::newRow("command line to window, plain") << false << "by-cli.gbk";
    QTest::newRow("window to command line, compressed") << true << "by-window.gbz";
    QTest::newRow("window to command line, plain") << true << "by-window.gbk";
}

// Backed up by one face, restored there by the other, to the same rows.
void TestRemoteRuns::windowAndCommandLine() {
    QFETCH(bool, windowBacksUp);
    QFETCH(QString, fileName);
    const QString backup = QDir(filesDir).filePath(fileName);
    QFile::remove(backup);
    const QString restored =
        ServerFixture::freshPath(QStringLiteral("remote_restored.fdb"), remote);

    if (windowBacksUp) {
        QCOMPARE(runWindow({"backup", "--database", sourceDb, "--target", backup},
                           QStringLiteral("sauvegarde terminée")),
                 QString());
        const std::unique_ptr<CliRun> restore(
            runCli({"restore", "--input", backup, "--database", restored}));
        QVERIFY2(restore->status() == 0, qPrintable(restore->report()));
        QVERIFY2(restore->out().contains(kStreamedLine), qPrintable(restore->report()));
    } else {
        const std::unique_ptr<CliRun> save(
            runCli({"backup", "--database", sourceDb, "--output", backup, "--verify"}));
        QVERIFY2(save->status() == 0, qPrintable(save->report()));
        QVERIFY2(save->out().contains(kStreamedLine), qPrintable(save->report()));
        QVERIFY(save->out().contains(QStringLiteral("sauvegarde vérifiée : 1 table, 5000 ")));
        QCOMPARE(runWindow({"restore", "--database", restored, "--source", backup},
                           QStringLiteral("restauration terminée")),
                 QString());
    }
    QCOMPARE(ServerFixture::clientsDigest(restored, remote), sourceDigest);
    // The verification's scratch database went with it.
    QCOMPARE(filesIn(remote.hostDataDir).filter(QStringLiteral("verification")), QStringList());
}

void TestRemoteRuns::lostConnection_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("stopAtFetch");
    QTest::newRow("backup, compressed") << "backup.gbz" << 3;
    QTest::newRow("backup, plain") << "backup.gbk" << 3;
    QTest::newRow("restore over a database") << "restore over" << 30;
    QTest::newRow("restore to a new path") << "restore new" << 30;
}

// The server stopped half way: the target as it was, nothing left behind on
// either side.
void TestRemoteRuns::lostConnection() {
    QFETCH(QString, operation);
    QFETCH(int, stopAtFetch);
    const QString folder = QDir(filesDir).filePath(QStringLiteral("lost"));
    QVERIFY(freshSharedFolder(folder));
    const QString target = QDir(folder).filePath(QStringLiteral("earlier.gbz"));
    const QByteArray earlier = "an earlier backup, to be kept";
    QVERIFY(writeFile(target, earlier));
    const QString database = ServerFixture::freshPath(QStringLiteral("remote_lost.fdb"), remote);
    if (operation == QLatin1String("restore over"))
        ServerFixture::createDatabase(database, 200, remote);
    const QStringList serverFiles = filesIn(remote.hostDataDir);

    // Over a database, once its safety copy is there: the restore itself.
    LosingObserver observer(stopAtFetch, operation == QLatin1String("restore over")
                                             ? QStringLiteral("Copie de sécurité de ")
                                             : QString());
    QString failure;
    if (operation.startsWith(QLatin1String("backup"))) {
        const QString output = QDir(folder).filePath(operation);
        QVERIFY(writeFile(output, earlier));
        failure = failureOf([&] {
            BackupOperation::run({login(), sourceDb.toStdString(), output.toStdString()}, observer);
        });
        QCOMPARE(contentOf(output), earlier);
    } else {
        const QString source = QDir(filesDir).filePath(QStringLiteral("source.gbz"));
        failure = failureOf([&] {
            RestoreOperation::run({login(), source.toStdString(), database.toStdString()},
                                  observer);
        });
    }
    QVERIFY2(observer.stopped, qPrintable(failure));
    QVERIFY(!failure.isEmpty());
    qInfo("%s", qPrintable(failure));
    observer.settle();

    if (operation == QLatin1String("restore over")) {
        QVERIFY2(failure.endsWith(QStringLiteral("La base précédente a été remise en place")),
                 qPrintable(failure));
        QCOMPARE(ServerFixture::clientsDigest(database, remote).section(' ', 0, 0),
                 QStringLiteral("200"));
    }
    QCOMPARE(filesIn(remote.hostDataDir), serverFiles);
    QCOMPARE(filesIn(folder).size(), operation.startsWith(QLatin1String("backup")) ? 2 : 1);
    QCOMPARE(filesIn(workFolder).filter(QRegularExpression(QStringLiteral("^(?!backup-sizes)"))),
             QStringList());
}

void TestRemoteRuns::serverTexts_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("expected");
    QTest::newRow("wrong password")
        << "not-the-password"
        << "@source"
        << "Your user name and password are not defined. Ask your database administrator to set "
           "up a Firebird login";
    QTest::newRow("missing database")
        << ""
        << "/tmp/data/nowhere.fdb"
        << "I/O error during \"open\" operation for file \"/tmp/data/nowhere.fdb\"\r\n"
           "Error while trying to open file\r\nNo such file or directory";
}

// The server's own words, for the backup and for the restore.
void TestRemoteRuns::serverTexts() {
    QFETCH(QString, password);
    QFETCH(QString, database);
    QFETCH(QString, expected);
    if (database == QLatin1String("@source"))
        database = sourceDb;
    const QString target = QDir(filesDir).filePath(QStringLiteral("texts.gbz"));
    QFile::remove(target);
    RecordingObserver observer;
    QCOMPARE(failureOf([&] {
                 BackupOperation::run(
                     {login(password), database.toStdString(), target.toStdString()}, observer);
             }),
             expected);
    QVERIFY(!QFileInfo::exists(target));
    if (password.isEmpty())
        return;
    const QString source = QDir(filesDir).filePath(QStringLiteral("source.gbz"));
    QCOMPARE(failureOf([&] {
                 RestoreOperation::run(
                     {login(password), source.toStdString(), database.toStdString()}, observer);
             }),
             expected);
    QCOMPARE(ServerFixture::clientsDigest(sourceDb, remote), sourceDigest);
}

// Stopped half way, the backup leaves the earlier one and nothing else.
void TestRemoteRuns::cancelledBackup() {
    const QString folder = QDir(filesDir).filePath(QStringLiteral("cancelled"));
    QVERIFY(freshSharedFolder(folder));
    const QString target = QDir(folder).filePath(QStringLiteral("earlier.gbz"));
    const QByteArray earlier = "an earlier backup, to be kept";
    QVERIFY(writeFile(target, earlier));
    RecordingObserver observer(3);
    try {
        BackupOperation::run({login(), sourceDb.toStdString(), target.toStdString()}, observer);
        QFAIL("the backup was not stopped");
    } catch (const OperationCancelled& e) {
        QCOMPARE(QString::fromStdString(e.what()), QStringLiteral("sauvegarde annulée"));
    }
    QCOMPARE(contentOf(target), earlier);
    QCOMPARE(filesIn(folder), QStringList{QStringLiteral("earlier.gbz")});
    // The server is free for the next one.
    RecordingObserver next;
    BackupOperation::run({login(), sourceDb.toStdString(), target.toStdString()}, next);
    QVERIFY(contentOf(target).size() > 1000);
}

void TestRemoteRuns::damagedSourcePutsBack_data() {
    QTest::addColumn<QString>("fileName");
    QTest::newRow("compressed, cut in half") << "source.gbz";
    QTest::newRow("plain, cut in half") << "source.gbk";
}

// The backup is unpacked while the server restores it: a damaged one is
// found once the database has been replaced, and the previous one comes back.
void TestRemoteRuns::damagedSourcePutsBack() {
    QFETCH(QString, fileName);
    QByteArray bytes = contentOf(QDir(filesDir).filePath(fileName));
    QVERIFY(bytes.size() > 10000);
    bytes.truncate(bytes.size() / 2);
    const QString damaged = QDir(filesDir).filePath(QStringLiteral("half-") + fileName);
    QVERIFY(writeFile(damaged, bytes));
    const QString database = ServerFixture::freshPath(QStringLiteral("remote_kept.fdb"), remote);
    ServerFixture::createDatabase(database, 200, remote);
    const QString before = ServerFixture::clientsDigest(database, remote);

    RecordingObserver observer;
    const QString failure = failureOf([&] {
        RestoreOperation::run({login(), damaged.toStdString(), database.toStdString()}, observer);
    });
    QVERIFY2(failure.endsWith(QStringLiteral("La base précédente a été remise en place")),
             qPrintable(failure));
    QCOMPARE(ServerFixture::clientsDigest(database, remote), before);
}

// One path on two servers, holding other rows on each. After a restore on
// this machine's server, an undo named for the other server is refused, by
// the command line and by the window, and neither server changes; named as
// the restore named it (written another way), it puts the rows back.
void TestRemoteRuns::undoNeverCrossesServers() {
    const TestServer local = ServerFixture::testServer();
    // The second server has its own /tmp/data; this machine's is made here,
    // or opened to the server when another test made it.
    const QString data = QStringLiteral("/tmp/data");
    QVERIFY(QDir().mkpath(data) && QFile::setPermissions(data, Everyone));
    const QString path = data + QStringLiteral("/undo_k11.fdb");
    ServerFixture::createDatabase(path, 111, local);
    ServerFixture::createDatabase(path, 999, remote);
    const QString localRows = ServerFixture::clientsDigest(path, local);
    const QString remoteRows = ServerFixture::clientsDigest(path, remote);
    const QString source = QDir(filesDir).filePath(QStringLiteral("source.gbz"));
    const QString refused = "Aucune copie de sécurité de " + path + " du serveur " + remote.server +
                            " : il n'y a pas de restauration à annuler";

    CliRun restore({"restore", "--input", source, "--database", path});
    QVERIFY2(restore.finish() && restore.status() == 0, qPrintable(restore.report()));
    const std::unique_ptr<CliRun> crossed(runCli({"undo", "--database", path}));
    QVERIFY2(crossed->status() == 1, qPrintable(crossed->report()));
    QVERIFY2(crossed->err().startsWith(refused), qPrintable(crossed->report()));
    QCOMPARE(ServerFixture::clientsDigest(path, local), sourceDigest);
    QCOMPARE(ServerFixture::clientsDigest(path, remote), remoteRows);
    // Reading the rows used the database: --force, so that only the server decides.
    CliRun same({"undo", "--database", path, "--server", ServerFixture::otherName(), "--force"});
    QVERIFY2(same.finish() && same.status() == 0, qPrintable(same.report()));
    QCOMPARE(ServerFixture::clientsDigest(path, local), localRows);
    QCOMPARE(ServerFixture::clientsDigest(path, remote), remoteRows);

    QCOMPARE(windowBox({"restore", "--database", path, "--source", source}, local),
             QStringLiteral("restauration terminée"));
    const QString box = windowBox({"undo", "--database", path}, remote);
    QVERIFY2(box.startsWith(refused), qPrintable(box));
    QCOMPARE(ServerFixture::clientsDigest(path, local), sourceDigest);
    QCOMPARE(ServerFixture::clientsDigest(path, remote), remoteRows);
}

QTEST_GUILESS_MAIN(TestRemoteRuns)
#include "tst_remoteruns.moc"
