// What Firebird 4.0 brings, against the real servers: its new types through
// every kind of backup with their values equal after the restore, and a 4.0
// backup given to a 3.0 server, which cannot read it.
#include "FailureOf.h"
#include "RecordingObserver.h"
#include "RemoteServer.h"
#include "ServerFixture.h"
#include "TestFiles.h"
#include "workflow/BackupOperation.h"
#include "workflow/RestoreOperation.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QtTest>

using namespace TestFiles;

namespace {

// Every new type at its edges (the largest INT128 and NUMERIC(38), DECFLOAT's
// infinities and NaN, time zones by name and by offset), each indexed, and
// rows enough to fill pages.
const QString CreateNewTypes = QStringLiteral(R"(
CREATE TABLE NEW_TYPES (ID INTEGER NOT NULL PRIMARY KEY, BIG INT128, D16 DECFLOAT(16),
  D34 DECFLOAT(34), T TIME WITH TIME ZONE, TS TIMESTAMP WITH TIME ZONE, N NUMERIC(38, 6));
CREATE INDEX NEW_TYPES_BIG ON NEW_TYPES (BIG);
CREATE INDEX NEW_TYPES_D34 ON NEW_TYPES (D34);
CREATE INDEX NEW_TYPES_TS ON NEW_TYPES (TS);
INSERT INTO NEW_TYPES VALUES (1, 170141183460469231731687303715884105727,
  CAST('9.999999999999999E384' AS DECFLOAT(16)),
  CAST('9.999999999999999999999999999999999E6144' AS DECFLOAT(34)),
  TIME '23:59:59.9999 Europe/Paris', TIMESTAMP '9999-12-31 23:59:59.9999 +14:00',
  99999999999999999999999999999999.999999);
INSERT INTO NEW_TYPES VALUES (2, -170141183460469231731687303715884105728,
  CAST('-1E-398' AS DECFLOAT(16)), CAST('-1E-6176' AS DECFLOAT(34)), TIME '00:00:00.0001 -13:59',
  TIMESTAMP '0001-01-01 00:00:00.0000 UTC', -99999999999999999999999999999999.999999);
INSERT INTO NEW_TYPES VALUES (3, 0, CAST('Infinity' AS DECFLOAT(16)),
  CAST('-Infinity' AS DECFLOAT(34)), TIME '12:00:00 America/Sao_Paulo',
  TIMESTAMP '2024-03-31 02:30:00 Europe/Paris', 0);
INSERT INTO NEW_TYPES VALUES (4, NULL, CAST('NaN' AS DECFLOAT(16)), CAST('0.1E-10' AS DECFLOAT(34)),
  NULL, TIMESTAMP '2021-10-31 02:30:00 Europe/Berlin', -0.000001);
SET TERM ^;
EXECUTE BLOCK AS DECLARE I INTEGER = 5;
BEGIN
  WHILE (I <= 3000) DO BEGIN
    INSERT INTO NEW_TYPES VALUES (:I, CAST(:I AS INT128) * 12345678901234567890123456789,
      CAST(:I AS DECFLOAT(16)) / 7, CAST(:I AS DECFLOAT(34)) / 7,
      DATEADD(:I SECOND TO TIME '08:00:00 Asia/Kolkata'),
      DATEADD(:I HOUR TO TIMESTAMP '2000-01-01 00:00:00 America/New_York'),
      CAST(:I AS NUMERIC(38, 6)) * 10000000000000000000000 + 0.123456);
    I = I + 1;
  END
END^
SET TERM ;^
COMMIT;
)");

// Every value of every row as the server writes it, in order: equal text is
// equal values, to the last digit and the zone's name. As text, because isql
// of the 3.0 client shows none of these types.
QString newTypesListing(const QString& database, const TestServer& server) {
    QStringList columns{QStringLiteral("ID")};
    for (const char* column : {"BIG", "D16", "D34", "T", "TS", "N"})
        columns << QStringLiteral("CAST(%1 AS VARCHAR(80)) AS %1").arg(QLatin1String(column));
    return ServerFixture::isql(
        database,
        QStringLiteral("SET LIST ON;\nSELECT %1 FROM NEW_TYPES ORDER BY ID;\n")
            .arg(columns.join(QStringLiteral(", "))),
        server);
}

ServiceLogin loginOf(const TestServer& server) {
    return {server.server.toStdString(), server.user.toStdString(), server.password.toStdString()};
}

// The Firebird 4.0 server that sees this machine's files, from
// scripts/server-env.sh, whichever line the test servers are.
TestServer firebird4Server() {
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    return {env.value(QStringLiteral("SR_FB4_SERVER")),
            QStringLiteral("SYSDBA"),
            env.value(QStringLiteral("SR_FB4_PASSWORD")),
            env.value(QStringLiteral("SR_FB4_DATA")),
            env.value(QStringLiteral("SR_FB4_DATA")),
            QStringLiteral("SR_FB4_SERVER, SR_FB4_PASSWORD and SR_FB4_DATA")};
}

} // namespace

class TestFirebird4 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void newTypesRoundTrip_data();
    void newTypesRoundTrip();
    void olderServerRefusesTheBackup_data();
    void olderServerRefusesTheBackup();

private:
    QString filesDir;
};

void TestFirebird4::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    ServerFixture::useServerWritableDataHome(QStringLiteral("firebird4-data"));
    filesDir = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("firebird4-files"));
    QVERIFY(freshSharedFolder(filesDir));
}

void TestFirebird4::newTypesRoundTrip_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("streamed");
    QTest::newRow("gbk") << "types.gbk" << false;
    QTest::newRow("gbz") << "types.gbz" << false;
    QTest::newRow("gbk, streamed") << "types.gbk" << true;
    QTest::newRow("gbz, streamed") << "types.gbz" << true;
    // Page-level backups need a server that sees the working folder.
    QTest::newRow("nbz") << "types.nbz" << false;
}

// Backed up with its verification, which restores it once on the server,
// then restored: the same values in the restored database.
void TestFirebird4::newTypesRoundTrip() {
    if (ServerFixture::firebirdLine() != 4)
        QSKIP("Firebird 3.0 has none of the types that 4.0 brings");
    QFETCH(QString, fileName);
    QFETCH(bool, streamed);
    const TestServer server = streamed ? RemoteServer::server() : ServerFixture::testServer();
    const QString reason = ServerFixture::unavailableReason(server);
    QVERIFY2(reason.isEmpty(), qPrintable(reason));
    const QString source = ServerFixture::freshPath(QStringLiteral("fb4_types.fdb"), server);
    ServerFixture::isql(QString(),
                        QStringLiteral("CREATE DATABASE '%1:%2' DEFAULT CHARACTER SET UTF8;\n")
                                .arg(server.server, source) +
                            CreateNewTypes,
                        server);
    const QString listing = newTypesListing(source, server);
    QVERIFY(listing.contains(QStringLiteral("170141183460469231731687303715884105727")));

    const QString target = QDir(filesDir).filePath(fileName);
    QFile::remove(target);
    RecordingObserver backup;
    BackupOperation::run({.login = loginOf(server),
                          .database = source.toStdString(),
                          .target = target.toStdString(),
                          .verify = true},
                         backup);
    // The remote server sees neither the file nor the working folder.
    QCOMPARE(backup.lines.join('\n').contains(QStringLiteral(" ne voit pas le dossier ")),
             streamed);

    const QString restored =
        ServerFixture::freshPath(QStringLiteral("fb4_types_restored.fdb"), server);
    RecordingObserver restore;
    RestoreOperation::run({loginOf(server), target.toStdString(), restored.toStdString(), false},
                          restore);
    QCOMPARE(newTypesListing(restored, server), listing);
}

void TestFirebird4::olderServerRefusesTheBackup_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("overExisting");
    QTest::addColumn<QString>("refusal");
    const QString logical = QStringLiteral(
        "Cette sauvegarde a été faite par une version de Firebird plus récente que celle du "
        "serveur (format 11 ; ce serveur lit jusqu'au 10), qui ne peut pas la lire");
    const QString pages = QStringLiteral(
        " : une sauvegarde page par page ne se restaure que sur la même version majeure de "
        "Firebird, rien n'a été restauré");
    QTest::newRow("logical, new database") << "newer.gbz" << false << logical;
    QTest::newRow("logical, over an existing database") << "newer.gbz" << true << logical;
    QTest::newRow("page-level, new database") << "newer.nbz" << false << pages;
    QTest::newRow("page-level, over an existing database") << "newer.nbz" << true << pages;
}

// A backup that the 4.0 server wrote, restored by the 3.0 server: refused,
// in the user's words, and the existing database left as it was. The
// server refuses a logical backup; pages are refused before it is asked.
void TestFirebird4::olderServerRefusesTheBackup() {
    if (ServerFixture::firebirdLine() != 3)
        QSKIP("Needs the 3.0 server as the test server, and reaches the 4.0 one itself: runs once, "
              "with the 3.0 servers");
    QFETCH(QString, name);
    QFETCH(bool, overExisting);
    QFETCH(QString, refusal);
    const TestServer newer = firebird4Server();
    const QString reason = ServerFixture::unavailableReason(newer);
    QVERIFY2(reason.isEmpty(), qPrintable(reason));
    const QString source = ServerFixture::freshPath(QStringLiteral("fb4_newer.fdb"), newer);
    ServerFixture::createDatabase(source, 50, newer);
    const QString backup = QDir(filesDir).filePath(name);
    QFile::remove(backup);
    RecordingObserver made;
    BackupOperation::run({loginOf(newer), source.toStdString(), backup.toStdString()}, made);

    const QString database = ServerFixture::freshPath(QStringLiteral("fb4_refused.fdb"));
    QString before;
    if (overExisting) {
        ServerFixture::createDatabase(database, 30);
        before = ServerFixture::clientsDigest(database);
    }
    RecordingObserver observer;
    observer.answer = true;
    const QString failure = failureOf([&] {
        RestoreOperation::run({ServiceLogin{ServerFixture::server().toStdString(),
                                            ServerFixture::user().toStdString(),
                                            ServerFixture::password().toStdString()},
                               backup.toStdString(), database.toStdString(), false},
                              observer);
    });
    QVERIFY2(failure.contains(refusal), qPrintable(failure));
    if (overExisting)
        QCOMPARE(ServerFixture::clientsDigest(database), before);
}

QTEST_MAIN(TestFirebird4)
#include "tst_firebird4.moc"
