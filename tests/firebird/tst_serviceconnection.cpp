#include "ServerFixture.h"
#include "ServerLogin.h"
#include "firebird/BackupService.h"
#include "firebird/EIBClientError.h"
#include "firebird/EIBInterBaseError.h"
#include "firebird/RestoreService.h"
#include "firebird/ServiceConnection.h"
#include "firebird/ServiceParameterBlock.h"

#include <QtTest>

#include <csignal>

namespace {

void programHandler(int) {}

std::string path(const QString& name) {
    return ServerFixture::freshPath(name).toStdString();
}

} // namespace

class TestServiceConnection : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void signalsStayTheProgramsAfterConnecting();
    void backupThenRestoreKeepsEveryRow();
    void fetchesAreLinesPlusOne();
    void streamedBackupRestores();
    void serverErrors_data();
    void serverErrors();
    void clientChecksComeFirst();
    void failuresLeakNothing();

private:
    QString sourceDb;
};

void TestServiceConnection::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    sourceDb = ServerFixture::freshPath(QStringLiteral("svc_source.fdb"));
    ServerFixture::createDatabase(sourceDb, 4000);
}

// First of all: the client library puts its own handlers in place at the
// process's first connection only.
void TestServiceConnection::signalsStayTheProgramsAfterConnecting() {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signalNumber, programHandler);
    BackupService::run(serverLogin(),
                       {.database = sourceDb.toStdString(), .serverFile = path("svc_signals.gbk")},
                       {.whileConnecting = [] {}});
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        ::sigaction(signalNumber, nullptr, &current);
        QVERIFY2(current.sa_handler == programHandler, qPrintable(QString::number(signalNumber)));
    }
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signalNumber, SIG_DFL);
}

void TestServiceConnection::backupThenRestoreKeepsEveryRow() {
    const std::string backup = path("svc_roundtrip.gbk");
    const std::string restored = path("svc_restored.fdb");
    int closedWhileOpen = 0;
    const int backupFetches = BackupService::run(
        serverLogin(), {.database = sourceDb.toStdString(), .serverFile = backup},
        {.whileOpen = [&] { ++closedWhileOpen; }});
    QCOMPARE(closedWhileOpen, 1);
    QVERIFY(backupFetches > 10);
    QVERIFY(QFileInfo(QString::fromStdString(backup)).size() > 100000);

    const int restoreFetches =
        RestoreService::run(serverLogin(), {.serverFile = backup, .database = restored}, {});
    QVERIFY(restoreFetches > 10);
    QCOMPARE(ServerFixture::clientsDigest(QString::fromStdString(restored)),
             ServerFixture::clientsDigest(sourceDb));
    QVERIFY(ServerFixture::clientsDigest(sourceDb).startsWith(QLatin1String("4000 ")));

    // Restoring again replaces the database that is now there.
    ServerFixture::createDatabase(QString::fromStdString(restored), 10);
    RestoreService::run(serverLogin(),
                        {.serverFile = backup, .database = restored, .noIndex = true}, {});
    QCOMPARE(ServerFixture::clientsDigest(QString::fromStdString(restored)),
             ServerFixture::clientsDigest(sourceDb));
}

void TestServiceConnection::fetchesAreLinesPlusOne() {
    ServiceConnection connection(serverLogin());
    connection.start(
        ServiceParameterBlock::backupRequest(sourceDb.toStdString(), path("svc_lines.gbk")));
    int lines = 0;
    int fetches = 0;
    while (!connection.eof()) {
        ++fetches;
        if (!connection.fetchLine().empty())
            ++lines;
    }
    QVERIFY(lines > 10);
    QCOMPARE(fetches, lines + 1);
    connection.close();
}

// The backup file "stdout": the server sends the backup itself as the output,
// read to the end of each reply buffer. Each reply carries the data, then
// isc_info_truncated while more follows; the output ends with a reply of no
// data that says neither truncated nor not ready.
// The backup read from the service connection and the restore fed through
// it, with no file on the server's side.
void TestServiceConnection::streamedBackupRestores() {
    std::string backup;
    std::size_t largest = 0;
    BackupService::run(serverLogin(), {.database = sourceDb.toStdString()},
                       {.received = [&](const std::string& bytes) {
                           backup += bytes;
                           largest = std::max(largest, bytes.size());
                       }});
    QVERIFY2(backup.size() > 500000, qPrintable(QString::number(backup.size())));
    QVERIFY(largest <= ServiceConnection::kReplyBufferSize);

    const auto feed = [](std::string_view bytes) {
        return [bytes](char* buffer, std::size_t size) mutable {
            const std::size_t count = std::min(size, bytes.size());
            std::copy_n(bytes.data(), count, buffer);
            bytes.remove_prefix(count);
            return count;
        };
    };
    const std::string restored = path("svc_streamed.fdb");
    int lines = 0;
    RestoreService::run(
        serverLogin(), {.name = "sent", .database = restored},
        {.onLine = [&](const std::string& line) { lines += !line.empty(); }, .send = feed(backup)});
    QVERIFY(lines > 10);
    QCOMPARE(ServerFixture::clientsDigest(QString::fromStdString(restored)),
             ServerFixture::clientsDigest(sourceDb));

    // A backup cut short is refused, whatever the server says of it.
    const std::string cut = path("svc_streamed_cut.fdb");
    QVERIFY_THROWS_EXCEPTION(Exception,
                             RestoreService::run(serverLogin(), {.name = "sent", .database = cut},
                                                 {.send = feed({backup.data(), 300000})}));
}

void TestServiceConnection::serverErrors_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("backupFile");
    QTest::addColumn<QString>("expected");

    const QString db = QStringLiteral("@source");
    const QString file = QStringLiteral("@file");
    QTest::newRow("wrong password") << ServerFixture::server() << "wrong-password" << db << file
                                    << "Your user name and password are not defined";
    QTest::newRow("port where nothing listens")
        << "127.0.0.1/3059"
        << "" << db << file << "Unable to complete network request";
    // This server listens on IPv4 only: an IPv6 address is tried as one
    // (never read as "::1:service_mgr", a service name it does not know).
    QTest::newRow("IPv6 address") << "::1"
                                  << "" << db << file
                                  << "Unable to complete network request to host \"::1\"";
    QTest::newRow("IPv6 address with a port")
        << "::1/3059"
        << "" << db << file << "Unable to complete network request to host \"::1\"";
    QTest::newRow("IPv6 address in brackets")
        << "[::1]"
        << "" << db << file << "Unable to complete network request to host \"::1\"";
    QTest::newRow("database that does not exist")
        << ServerFixture::server() << "" << ServerFixture::dataDir() + "/missing.fdb" << file
        << "I/O error during \"open\" operation";
    QTest::newRow("backup file the server cannot write")
        << ServerFixture::server() << "" << db << "/proc/saverestore/x.gbk"
        << "cannot open backup file /proc/saverestore/x.gbk";
}

void TestServiceConnection::serverErrors() {
    QFETCH(QString, server);
    QFETCH(QString, password);
    QFETCH(QString, database);
    QFETCH(QString, backupFile);
    QFETCH(QString, expected);
    ServiceLogin login = serverLogin();
    login.server = server.toStdString();
    if (!password.isEmpty())
        login.password = password.toStdString();
    if (database == QLatin1String("@source"))
        database = sourceDb;
    if (backupFile == QLatin1String("@file"))
        backupFile = ServerFixture::freshPath(QStringLiteral("svc_error.gbk"));
    try {
        BackupService::run(
            login, {.database = database.toStdString(), .serverFile = backupFile.toStdString()},
            {});
        QFAIL("the backup succeeded");
    } catch (const EIBInterBaseError& e) {
        const QString message = QString::fromUtf8(e.what());
        QVERIFY2(message.contains(expected), e.what());
        QVERIFY2(!message.endsWith(QLatin1Char('.')), e.what());
        QVERIFY2(!message.contains(QLatin1String("\n\r")), e.what());
    }
}

void TestServiceConnection::clientChecksComeFirst() {
    ServiceLogin login = serverLogin();
    login.server.clear();
    try {
        BackupService::run(
            login, {.database = sourceDb.toStdString(), .serverFile = path("svc_x.gbk")}, {});
        QFAIL("the backup ran without a server name");
    } catch (const EIBClientError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Server Name Missing"));
    }
    try {
        BackupService::run(serverLogin(), {.database = "", .serverFile = path("svc_x.gbk")}, {});
        QFAIL("the backup ran without a database");
    } catch (const EIBClientError& e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("start Parameters missing or incorrect"));
    }
}

void TestServiceConnection::failuresLeakNothing() {
    ServiceLogin wrong = serverLogin();
    wrong.password = "wrong-password";
    const std::string missing = (ServerFixture::dataDir() + "/missing.fdb").toStdString();
    for (int i = 0; i < 50; ++i) {
        try {
            if (i % 2 == 0)
                BackupService::run(
                    wrong, {.database = sourceDb.toStdString(), .serverFile = path("svc_leak.gbk")},
                    {});
            else
                BackupService::run(serverLogin(),
                                   {.database = missing, .serverFile = path("svc_leak.gbk")}, {});
            QFAIL("a failing backup succeeded");
        } catch (const EIBInterBaseError&) {
        }
    }
    const std::string backup = path("svc_after_failures.gbk");
    QVERIFY(BackupService::run(serverLogin(),
                               {.database = sourceDb.toStdString(), .serverFile = backup},
                               {}) > 10);
    QVERIFY(QFileInfo::exists(QString::fromStdString(backup)));
}

QTEST_GUILESS_MAIN(TestServiceConnection)
#include "tst_serviceconnection.moc"
