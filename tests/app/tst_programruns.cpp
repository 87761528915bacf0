// The program run as a process, as a user runs it: ended by a signal while
// idle, during a backup and during a restore; two of them at once.
#include "DrivenRun.h"
#include "RecordingObserver.h"
#include "ServerFixture.h"
#include "TestFiles.h"
#include "workflow/RestoreOperation.h"

#include <QDir>
#include <QSettings>
#include <QtTest>

#include <csignal>

using namespace TestFiles;

namespace {

// The program answers a signal within this time when it has nothing to
// finish first.
constexpr int kPromptEndMs = 5000;

QString settingOf(const QString& configHome, const QString& name) {
    const QSettings settings(configHome + QStringLiteral("/software/saverestore-driven.ini"),
                             QSettings::IniFormat);
    return settings.value(name).toString();
}

} // namespace

class TestProgramRuns : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void signalWhileIdle_data();
    void signalWhileIdle();
    void signalDuringBackup_data();
    void signalDuringBackup();
    void signalDuringRestore_data();
    void signalDuringRestore();
    void twoAtOnce_data();
    void twoAtOnce();

private:
    QString freshFolder(const QString& name) const;
    // What an operation left in the working folder, the safety copies' own
    // folder aside.
    QStringList leftInWorkFolder() const;
    QStringList arguments(const QString& click, const QString& database, const QString& file) const;

    QString filesDir;
    QString workFolder;
    QString configHome;
    QString smallDb;
    QString bigDb;
    QString bigDigest;
    QString bigBackup;
    QString smallBackup;
};

void TestProgramRuns::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    const QString dataHome =
        QFileInfo(ServerFixture::useServerWritableDataHome(QStringLiteral("program-runs"))).path();
    workFolder = QDir(dataHome).filePath(QStringLiteral("saverestore-driven"));
    QDir(workFolder).removeRecursively();
    QVERIFY(ServerFixture::makeServerWorkFolder(dataHome, QStringLiteral("saverestore-driven")));
    filesDir = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("program-runs-files"));
    QVERIFY(freshSharedFolder(filesDir));
    smallDb = ServerFixture::freshPath(QStringLiteral("runs_small.fdb"));
    ServerFixture::createDatabase(smallDb, 300);
    // Large enough that a backup or a restore is still under way when the
    // test acts on it.
    bigDb = ServerFixture::freshPath(QStringLiteral("runs_big.fdb"));
    ServerFixture::createDatabase(bigDb, 200000);
    bigDigest = ServerFixture::clientsDigest(bigDb);
    bigBackup = QDir(filesDir).filePath(QStringLiteral("big.gbk"));
    ServerFixture::gbakBackup(bigDb, bigBackup);
    smallBackup = QDir(filesDir).filePath(QStringLiteral("small.gbk"));
    ServerFixture::gbakBackup(smallDb, smallBackup);
}

void TestProgramRuns::init() {
    configHome = freshFolder(QStringLiteral("config"));
}

QString TestProgramRuns::freshFolder(const QString& name) const {
    const QString path = QDir(filesDir).filePath(name);
    freshSharedFolder(path);
    return path;
}

QStringList TestProgramRuns::leftInWorkFolder() const {
    QStringList left = entries(workFolder);
    // What the program keeps there: the safety copies, the sizes of the
    // last backups.
    left.removeAll(QStringLiteral("replaced"));
    left.removeAll(QStringLiteral("backup-sizes.txt"));
    return left;
}

QStringList TestProgramRuns::arguments(const QString& click, const QString& database,
                                       const QString& file) const {
    return {click, QStringLiteral("--database"), database,
            click == QLatin1String("backup") ? QStringLiteral("--target")
                                             : QStringLiteral("--source"),
            file};
}

void TestProgramRuns::signalWhileIdle_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

// After a backup, so after the client library has made its connections.
void TestProgramRuns::signalWhileIdle() {
    QFETCH(int, signalNumber);
    const QString target = QDir(freshFolder(QStringLiteral("idle"))).filePath("small.gbz");
    DrivenRun run(arguments(QStringLiteral("backup"), smallDb, target), configHome);
    QVERIFY2(run.waitForLine(QStringLiteral("box ")), qPrintable(run.errors()));
    QCOMPARE(run.line(QStringLiteral("box ")), QStringLiteral("box sauvegarde terminée"));

    QVERIFY2(run.signalAndWait(signalNumber, kPromptEndMs), "the program did not end by itself");
    QCOMPARE(run.exitCode(), 0);
    QCOMPARE(settingOf(configHome, QStringLiteral("basename")), smallDb);
    QCOMPARE(settingOf(configHome, QStringLiteral("baseSave")), target);
}

void TestProgramRuns::signalDuringBackup_data() {
    QTest::addColumn<QString>("fileName");
    QTest::newRow("compressed") << "earlier.gbz";
    QTest::newRow("plain") << "earlier.gbk";
}

// The backup is cancelled: the target stays as it was, nothing is left.
void TestProgramRuns::signalDuringBackup() {
    QFETCH(QString, fileName);
    const QString folder = freshFolder(QStringLiteral("during-backup"));
    const QString target = QDir(folder).filePath(fileName);
    const QByteArray earlier = "an earlier backup, to be kept";
    QVERIFY(writeFile(target, earlier));

    DrivenRun run(arguments(QStringLiteral("backup"), bigDb, target), configHome);
    QVERIFY2(run.waitForLine(QStringLiteral("count ")), qPrintable(run.errors()));
    QVERIFY2(run.signalAndWait(SIGTERM, kPromptEndMs), "the program did not end by itself");
    QCOMPARE(run.exitCode(), 0);
    QVERIFY2(run.errors().contains(QStringLiteral("sauvegarde annulée")),
             qPrintable(run.lines().join('|') + " -- " + run.errors()));
    QCOMPARE(run.line(QStringLiteral("box ")), QString());
    QCOMPARE(contentOf(target), earlier);
    QCOMPARE(entries(folder), QStringList{fileName});
    QCOMPARE(leftInWorkFolder(), QStringList());
    QCOMPARE(settingOf(configHome, QStringLiteral("basename")), bigDb);
}

void TestProgramRuns::signalDuringRestore_data() {
    QTest::addColumn<bool>("databaseThere");
    QTest::newRow("over a database") << true;
    QTest::newRow("to a new path") << false;
}

// The server's restore is never cut: it goes to its end. Over a database,
// the program then puts that database back, as the safety copy taken first
// allows; to a new path there is nothing to put back, and the restore stays.
void TestProgramRuns::signalDuringRestore() {
    QFETCH(bool, databaseThere);
    const QString database = ServerFixture::freshPath(QStringLiteral("runs_restored.fdb"));
    QString before;
    if (databaseThere) {
        ServerFixture::createDatabase(database, 40);
        before = ServerFixture::clientsDigest(database);
    }

    DrivenRun run(arguments(QStringLiteral("restore"), database, bigBackup), configHome);
    // Once the server restores: over a database, after its safety copy.
    QVERIFY2(run.waitForLine(QStringLiteral("count "), 60000,
                             databaseThere ? QStringLiteral("log Copie de sécurité") : QString()),
             qPrintable(run.errors()));
    QVERIFY2(run.signalAndWait(SIGTERM, 120000), "the program did not end by itself");
    QCOMPARE(run.exitCode(), 0);
    const QString outcome = databaseThere ? QStringLiteral("restauration annulée. La base "
                                                           "précédente a été remise en place")
                                          : QStringLiteral("restauration terminée");
    QVERIFY2(run.errors().contains(outcome), qPrintable(run.errors()));
    QCOMPARE(run.line(QStringLiteral("box ")), QString());
    QCOMPARE(ServerFixture::clientsDigest(database), databaseThere ? before : bigDigest);
    QCOMPARE(leftInWorkFolder(), QStringList());
    QCOMPARE(settingOf(configHome, QStringLiteral("basename")), database);
}

void TestProgramRuns::twoAtOnce_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("backup, then backup") << "backup"
                                         << "backup";
    QTest::newRow("backup, then restore") << "backup"
                                          << "restore";
    QTest::newRow("restore, then backup") << "restore"
                                          << "backup";
    QTest::newRow("restore, then restore") << "restore"
                                           << "restore";
}

// Two programs of the same user started together; the second clicks while
// the first works, is refused at once and changes nothing; the first's
// result is whole.
void TestProgramRuns::twoAtOnce() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    const QString folder = freshFolder(QStringLiteral("two"));
    const QString firstFile =
        first == QLatin1String("backup") ? QDir(folder).filePath("first.gbz") : bigBackup;
    const QString firstDb = first == QLatin1String("backup")
                                ? bigDb
                                : ServerFixture::freshPath(QStringLiteral("runs_first.fdb"));
    const QString secondFile =
        second == QLatin1String("backup") ? QDir(folder).filePath("second.gbz") : smallBackup;
    const QString secondDb = second == QLatin1String("backup")
                                 ? smallDb
                                 : ServerFixture::freshPath(QStringLiteral("runs_second.fdb"));
    const QByteArray earlier = "an earlier backup, to be kept";
    if (second == QLatin1String("backup"))
        QVERIFY(writeFile(secondFile, earlier));
    else
        ServerFixture::createDatabase(secondDb, 40);
    const QString secondBefore = ServerFixture::clientsDigest(secondDb);

    QStringList firstArguments = arguments(first, firstDb, firstFile);
    QStringList secondArguments = arguments(second, secondDb, secondFile);
    firstArguments << QStringLiteral("--when-told");
    secondArguments << QStringLiteral("--when-told");
    DrivenRun one(firstArguments, configHome);
    DrivenRun two(secondArguments, freshFolder(QStringLiteral("config-two")));
    QVERIFY(one.waitForLine(QStringLiteral("ready")) && two.waitForLine(QStringLiteral("ready")));
    one.tell();
    QVERIFY2(one.waitForLine(QStringLiteral("count ")), qPrintable(one.errors()));
    two.tell();
    QVERIFY2(two.waitForLine(QStringLiteral("box ")), qPrintable(two.errors()));
    // The restore's failure comes in the standard error box, which adds a
    // full stop.
    QVERIFY2(two.line(QStringLiteral("box "))
                 .startsWith("box Le fichier de travail " + QDir(workFolder).filePath("_temp.gbk") +
                             " est déjà utilisé par une autre sauvegarde ou restauration"),
             qPrintable(one.lines().join('|') + " -- " + two.lines().join('|')));
    // The first was still at work when the second was refused.
    QVERIFY(one.line(QStringLiteral("box ")).isEmpty());

    QVERIFY2(one.waitForLine(QStringLiteral("box "), 120000), qPrintable(one.errors()));
    QCOMPARE(one.line(QStringLiteral("box ")), first == QLatin1String("backup")
                                                   ? QStringLiteral("box sauvegarde terminée")
                                                   : QStringLiteral("box restauration terminée"));
    QVERIFY(one.signalAndWait(SIGTERM, kPromptEndMs));
    QVERIFY(two.signalAndWait(SIGTERM, kPromptEndMs));

    if (second == QLatin1String("backup"))
        QCOMPARE(contentOf(secondFile), earlier);
    QCOMPARE(ServerFixture::clientsDigest(secondDb), secondBefore);
    if (first == QLatin1String("backup")) {
        const QString check = ServerFixture::freshPath(QStringLiteral("runs_check.fdb"));
        RecordingObserver observer;
        RestoreOperation::run(
            {{ServerFixture::server().toStdString(), ServerFixture::user().toStdString(),
              ServerFixture::password().toStdString()},
             firstFile.toStdString(),
             check.toStdString(),
             false},
            observer);
        QCOMPARE(ServerFixture::clientsDigest(check), bigDigest);
    } else {
        QCOMPARE(ServerFixture::clientsDigest(firstDb), bigDigest);
    }
    QCOMPARE(leftInWorkFolder(), QStringList());
}

QTEST_MAIN(TestProgramRuns)
#include "tst_programruns.moc"
