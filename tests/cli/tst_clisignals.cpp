// SIGTERM and SIGINT (systemd's stop, Ctrl+C) reaching the program run with a
// subcommand, as they reach the window: a backup is cancelled and leaves
// nothing, a restore under way goes to its end.
#include "CliRun.h"
#include "ServerFixture.h"
#include "TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QtTest>

#include <csignal>

using namespace TestFiles;

class TestCliSignals : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void backupCancelled_data();
    void backupCancelled();
    void restoreFinishesFirst();

private:
    // Waits until the run has made its working file, so is at work.
    bool waitForTheWorkingFile(const CliRun& run) const;

    QString filesDir;
    QString workFolder;
    QString bigDb;
    QString bigDigest;
    QString bigBackup;
};

void TestCliSignals::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    workFolder = CliRun::freshWorkFolder(QStringLiteral("cli-signals"));
    QVERIFY(!workFolder.isEmpty());
    filesDir = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("cli-signals-files"));
    QVERIFY(freshSharedFolder(filesDir));
    // Large enough that the operation is still at work when the signal comes.
    bigDb = ServerFixture::freshPath(QStringLiteral("cli_signals.fdb"));
    ServerFixture::createDatabase(bigDb, 40000);
    bigDigest = ServerFixture::clientsDigest(bigDb);
    bigBackup = QDir(filesDir).filePath(QStringLiteral("big.gbk"));
    ServerFixture::gbakBackup(bigDb, bigBackup);
}

bool TestCliSignals::waitForTheWorkingFile(const CliRun& run) const {
    const QString workPath = QDir(workFolder).filePath(QStringLiteral("_temp.gbk"));
    QDeadlineTimer deadline(60000);
    while (!QFileInfo::exists(workPath)) {
        if (!run.running() || deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
    return true;
}

void TestCliSignals::backupCancelled_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("SIGTERM, compressed") << SIGTERM << "earlier.gbz";
    QTest::newRow("SIGINT, plain") << SIGINT << "earlier.gbk";
}

// Status 1 with the window's text; the target as it was, no working file.
void TestCliSignals::backupCancelled() {
    QFETCH(int, signalNumber);
    QFETCH(QString, fileName);
    const QString folder = QDir(filesDir).filePath(QStringLiteral("cancelled"));
    QVERIFY(freshSharedFolder(folder));
    const QString target = QDir(folder).filePath(fileName);
    const QByteArray earlier = "an earlier backup, to be kept";
    QVERIFY(writeFile(target, earlier));

    CliRun run({"backup", "--database", bigDb, "--output", target, "--json"});
    QVERIFY2(waitForTheWorkingFile(run), qPrintable(run.report()));
    run.signal(signalNumber);
    QVERIFY2(run.finish(), qPrintable(run.report()));
    QCOMPARE(run.status(), 1);
    QCOMPARE(run.err(), QStringLiteral("sauvegarde annulée\n"));
    QCOMPARE(run.json()["outcome"].toString(), QStringLiteral("cancelled"));
    QCOMPARE(contentOf(target), earlier);
    QCOMPARE(entries(folder), QStringList{fileName});
    QCOMPARE(entries(workFolder), QStringList());
}

void TestCliSignals::restoreFinishesFirst() {
    const QString database = ServerFixture::freshPath(QStringLiteral("cli_signals_restored.fdb"));
    CliRun run({"restore", "--input", bigBackup, "--database", database});
    // Once the server restores, the new database is there; before that, a
    // signal would stop the restore with nothing changed.
    QDeadlineTimer deadline(60000);
    while (!QFileInfo::exists(database) && !deadline.hasExpired())
        QThread::msleep(5);
    QVERIFY2(QFileInfo::exists(database), qPrintable(run.report()));
    run.signal(SIGTERM);
    QVERIFY2(run.finish(), qPrintable(run.report()));
    QCOMPARE(run.status(), 0);
    QVERIFY2(run.out().endsWith(QStringLiteral("restauration terminée\n")),
             qPrintable(run.report()));
    QCOMPARE(run.err(), QString());
    QCOMPARE(ServerFixture::clientsDigest(database), bigDigest);
    QCOMPARE(entries(workFolder), QStringList());
}

QTEST_GUILESS_MAIN(TestCliSignals)
#include "tst_clisignals.moc"
