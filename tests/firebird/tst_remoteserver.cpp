// The second server that the tests of a remote server use: it answers with
// its own login, keeps the databases made in its data folder, cannot open the
// files of this machine's /tmp and /var/tmp (the test folder, the program's
// working folder), and answers again once stopped and started.
#include "RemoteServer.h"
#include "ServerFixture.h"

#include <QFile>
#include <QtTest>

#include <stdexcept>

class TestRemoteServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void databaseReadsBackThroughIt();
    void hostFilesAreHidden_data();
    void hostFilesAreHidden();
    void answersAgainAfterStopAndStart();
    void cleanupTestCase();

private:
    TestServer remote = RemoteServer::server();
    QString database;
    QString digest;
    QStringList hostFiles;
};

void TestRemoteServer::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    const QString reason = ServerFixture::unavailableReason(remote);
    if (!reason.isEmpty())
        QFAIL(qPrintable(reason));
    QVERIFY(remote.hostDataDir != remote.dataDir);
}

void TestRemoteServer::databaseReadsBackThroughIt() {
    database = ServerFixture::freshPath(QStringLiteral("remoteserver.fdb"), remote);
    ServerFixture::createDatabase(database, 1200, remote);
    // The server wrote it into its data folder, which this machine sees elsewhere.
    QVERIFY(QFile::exists(remote.hostPath(database)));
    QVERIFY(!QFile::exists(database));
    digest = ServerFixture::clientsDigest(database, remote);
    QVERIFY2(digest.startsWith(QStringLiteral("1200 ")), qPrintable(digest));
}

// Databases the main server made where the program keeps its files: the
// second server must not open them.
void TestRemoteServer::hostFilesAreHidden_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("test folder, /var/tmp")
        << ServerFixture::freshPath(QStringLiteral("hidden-from-remote.fdb"));
    QTest::newRow("/tmp") << QStringLiteral("/tmp/sr-hidden-from-remote-%1.fdb")
                                 .arg(QCoreApplication::applicationPid());
}

void TestRemoteServer::hostFilesAreHidden() {
    QFETCH(QString, path);
    ServerFixture::createDatabase(path, 10);
    hostFiles << path;
    QVERIFY2(ServerFixture::clientsDigest(path).startsWith(QStringLiteral("10 ")),
             "the main server opens it");
    try {
        ServerFixture::clientsDigest(path, remote);
        QFAIL(qPrintable("the second server opened " + path));
    } catch (const std::runtime_error& error) {
        const QString message = QString::fromUtf8(error.what());
        QVERIFY2(message.contains(QStringLiteral("No such file or directory")) ||
                     message.contains(QStringLiteral("I/O error")),
                 qPrintable(message));
    }
}

void TestRemoteServer::answersAgainAfterStopAndStart() {
    QVERIFY(!digest.isEmpty());
    RemoteServer::stop();
    QVERIFY(!ServerFixture::unavailableReason(remote).isEmpty());
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, ServerFixture::clientsDigest(database, remote));
    RemoteServer::start();
    QCOMPARE(ServerFixture::unavailableReason(remote), QString());
    QCOMPARE(ServerFixture::clientsDigest(database, remote), digest);
}

void TestRemoteServer::cleanupTestCase() {
    // Left stopped by a failure half way, it would fail the tests after this one.
    try {
        RemoteServer::start();
    } catch (const std::runtime_error& error) {
        qWarning("%s", error.what());
    }
    for (const QString& path : hostFiles)
        QFile::remove(path);
    if (!database.isEmpty())
        QFile::remove(remote.hostPath(database));
}

QTEST_GUILESS_MAIN(TestRemoteServer)
#include "tst_remoteserver.moc"
