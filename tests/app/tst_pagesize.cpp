// Backups of databases with pages larger than 4 KiB, whose index keys fit
// only such pages, restored through the window over an existing database;
// up to 32 KiB on Firebird 4.0.
#include "FaultSupport.h"
#include "ServerFixture.h"
#include "app/SaveRestoreU.h"
#include "ui_SaveRestoreU.h"

#include <QProcess>
#include <QtTest>

namespace {

// A key of 400 characters of up to 4 bytes each: 1,600 bytes, more than an
// index of 4 KiB pages takes.
const QString CreateNames = QStringLiteral(R"(
CREATE TABLE NAMES (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(400) NOT NULL,
  CONSTRAINT NAMES_UNIQUE UNIQUE (NAME));
SET TERM ^;
EXECUTE BLOCK AS DECLARE I INTEGER = 1;
BEGIN
  WHILE (I <= 300) DO BEGIN
    INSERT INTO NAMES VALUES (:I, LPAD('é' || :I, 400, 'é'));
    I = I + 1;
  END
END^
SET TERM ;^
COMMIT;
)");

// The page size, whether the unique index is inactive, the row count and a
// sum of hashes of the names (a BIGINT, as isql of the 3.0 client shows no
// INT128, Firebird 4.0's sum of BIGINTs).
QStringList facts(const QString& database) {
    return ServerFixture::isql(
               database,
               QStringLiteral(
                   "SELECT (SELECT MON$PAGE_SIZE FROM MON$DATABASE), "
                   "(SELECT COALESCE(RDB$INDEX_INACTIVE, 0) FROM RDB$INDICES "
                   "WHERE RDB$INDEX_NAME = 'NAMES_UNIQUE'), COUNT(*), "
                   "CAST(SUM(MOD(HASH(NAME || ID), 1000000007)) AS BIGINT) FROM NAMES;\n"))
        .trimmed()
        .split(QLatin1Char('\n'))
        .last()
        .simplified()
        .split(QLatin1Char(' '));
}

} // namespace

class TestPageSize : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void restoresWithTheBackupsPages_data();
    void restoresWithTheBackupsPages();

private:
    void makeBackups(int pageSize);

    QString folder;
    QMap<int, QStringList> sourceFacts;
};

void TestPageSize::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    // The server reads the working file, so it lives where the server account can reach it.
    ServerFixture::useServerWritableDataHome(QStringLiteral("pagesize-xdg"));
    folder = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("pagesize-files"));
    QVERIFY(FaultSupport::freshSharedFolder(folder));
    for (int pageSize : {8192, 16384})
        makeBackups(pageSize);
    if (ServerFixture::firebirdLine() == 4)
        makeBackups(32768);
}

// source<pageSize>.gbk written by gbak through the server, and .gbz by zstd.
void TestPageSize::makeBackups(int pageSize) {
    const QString source = QDir(folder).filePath(QStringLiteral("source%1").arg(pageSize));
    const QString database = source + QStringLiteral(".fdb");
    ServerFixture::isql(QString(), QStringLiteral("CREATE DATABASE '%1:%2' PAGE_SIZE %3 DEFAULT "
                                                  "CHARACTER SET UTF8;\n")
                                           .arg(ServerFixture::server(), database)
                                           .arg(pageSize) +
                                       CreateNames);
    sourceFacts[pageSize] = facts(database);
    // Its pages, its active index and all its rows, whatever the sum of the names.
    QCOMPARE(sourceFacts[pageSize],
             QStringList({QString::number(pageSize), "0", "300", sourceFacts[pageSize].last()}));
    ServerFixture::gbakBackup(database, source + QStringLiteral(".gbk"));
    QProcess zstd;
    zstd.start(QStringLiteral("zstd"), {"-q", "-f", source + QStringLiteral(".gbk"), "-o",
                                        source + QStringLiteral(".gbz")});
    QVERIFY(zstd.waitForFinished(60000));
    QCOMPARE(zstd.exitCode(), 0);
}

void TestPageSize::restoresWithTheBackupsPages_data() {
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<QString>("extension");
    QTest::newRow("16 KiB, gbk") << 16384 << ".gbk";
    QTest::newRow("16 KiB, gbz") << 16384 << ".gbz";
    QTest::newRow("8 KiB, gbz") << 8192 << ".gbz";
    QTest::newRow("32 KiB, gbk") << 32768 << ".gbk";
    QTest::newRow("32 KiB, gbz") << 32768 << ".gbz";
}

void TestPageSize::restoresWithTheBackupsPages() {
    QFETCH(int, pageSize);
    QFETCH(QString, extension);
    if (pageSize > 16384 && ServerFixture::firebirdLine() == 3)
        QSKIP("Firebird 3.0's pages are 16 KiB at most; 4.0 brings pages of 32 KiB");
    const QString backup =
        QDir(folder).filePath(QStringLiteral("source%1").arg(pageSize)) + extension;
    // A database of 4 KiB pages is there, to be replaced.
    const QString database = ServerFixture::freshPath(QStringLiteral("pagesize_target.fdb"));
    ServerFixture::createDatabase(database, 40);

    TFormSaveRestore window;
    FaultSupport::prepare(window, database);
    window.ui()->FilenameEditRestore->setText(backup);
    const FaultSupport::Answer answer = FaultSupport::click(window, window.ui()->ButtonRestore);
    QVERIFY2(answer.failure.isEmpty(), qPrintable(answer.failure));
    QCOMPARE(answer.text, QStringLiteral("restauration terminée"));
    QCOMPARE(answer.window, QStringLiteral("TShowMessageForm"));
    QCOMPARE(facts(database), sourceFacts[pageSize]);
}

QTEST_MAIN(TestPageSize)
#include "tst_pagesize.moc"
