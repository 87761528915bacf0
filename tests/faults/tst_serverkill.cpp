// The server process killed (SIGKILL) while the window drains the output of a
// backup or a restore. Needs root; the server is always brought back.
#include "FaultSupport.h"
#include "FonctionsUtiles.h"
#include "SaveRestoreU.h"
#include "ServerFixture.h"
#include "ui_SaveRestoreU.h"

#include <QTimer>
#include <QtTest>

using namespace FaultSupport;

namespace {

// Kills the server from inside the window's line loop, at the first moment
// the loop lets events through once `line` lines have been fetched.
class KillInLineLoop {
public:
    KillInLineLoop(const TFormSaveRestore& window, int line) {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this, &window, line] {
            if (!window.IsBusy() || window.LineCount() < line)
                return;
            timer.stop();
            killedAtLine = window.LineCount();
            pid = serverPid();
            killed = killServer();
        });
        timer.start();
    }

    bool killed = false;
    int killedAtLine = 0;
    int pid = 0; // the server's process when the loop got there

private:
    QTimer timer;
};

// Clicks `button` and kills the server at the tenth line of its output; the
// answer's failure says so when the server was not killed then.
Answer clickKillingServer(TFormSaveRestore& window, QAbstractButton* button) {
    KillInLineLoop kill(window, 10);
    Answer answer = click(window, button);
    if (!kill.killed)
        answer.failure =
            QStringLiteral("the server was not killed during the line loop (at line %1, "
                           "process %2): %3")
                .arg(kill.killedAtLine)
                .arg(kill.pid)
                .arg(answer.text + answer.failure);
    qInfo("killed at line %d", kill.killedAtLine);
    return answer;
}

} // namespace

class TestServerKill : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void killDuringBackup_data();
    void killDuringBackup();
    void killDuringRestore();

private:
    QString filesDir;
    QString workPath;
    QString sourceDb;
    QString sourceDigest;
};

void TestServerKill::initTestCase() {
    FAULTS_REQUIRE_ROOT();
    QVERIFY(bringServerBack());
    SERVER_FIXTURE_REQUIRED();
    ServerFixture::useServerWritableDataHome(QStringLiteral("faults-kill"));
    workPath = QString::fromStdString(GetWorkFilePath("_temp.gbk", "", true));
    filesDir = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("faults-kill-files"));
    QVERIFY(freshSharedFolder(filesDir));
    sourceDb = ServerFixture::freshPath(QStringLiteral("faults_kill_source.fdb"));
    ServerFixture::createDatabase(sourceDb, 3000);
    sourceDigest = ServerFixture::clientsDigest(sourceDb);
}

void TestServerKill::cleanupTestCase() {
    QVERIFY(bringServerBack());
}

// A restore that failed leaves its working file, which the server could not
// write over in a later backup (see tst_workfolder).
void TestServerKill::init() {
    QFile::remove(workPath);
}

void TestServerKill::killDuringBackup_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("compressed target") << "earlier.gbz";
    QTest::newRow("plain target") << "earlier.gbk";
}

void TestServerKill::killDuringBackup() {
    QFETCH(QString, target);
    ServerGuard guard;
    const QString folder = QDir(filesDir).filePath(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QString targetPath = QDir(folder).filePath(target);
    const QByteArray earlier = "an earlier backup, to be kept";
    QVERIFY(writeFile(targetPath, earlier));

    TFormSaveRestore window;
    prepare(window, sourceDb);
    window.ui()->FilenameEditSave->setText(targetPath);
    const Answer answer = clickKillingServer(window, window.ui()->ButtonSave);
    QVERIFY2(answer.failure.isEmpty(), qPrintable(answer.failure));
    qInfo("backup, server killed | %s: %s", qPrintable(answer.window), qPrintable(answer.text));
    QCOMPARE(answer.window, QStringLiteral("TShowMessageForm"));
    QVERIFY(!answer.busyMeanwhile);
    QCOMPARE(answer.text, QStringLiteral("Error reading data from the connection"));
    QVERIFY(isIdle(window));
    QCOMPARE(contentOf(targetPath), earlier);
    QVERIFY(!QFileInfo::exists(workPath));
    QCOMPARE(entries(folder), QStringList{target});

    // Once the server is back, the same window backs up again.
    QVERIFY(bringServerBack());
    const Answer again = click(window, window.ui()->ButtonSave);
    QCOMPARE(again.text, QStringLiteral("sauvegarde terminée"));
    QVERIFY(contentOf(targetPath).size() > 1000);
    QVERIFY(!QFileInfo::exists(workPath));
}

void TestServerKill::killDuringRestore() {
    ServerGuard guard;
    const QString backup = QDir(filesDir).filePath(QStringLiteral("source.gbk"));
    ServerFixture::gbakBackup(sourceDb, backup);
    const QString database = ServerFixture::freshPath(QStringLiteral("faults_kill_restored.fdb"));
    ServerFixture::createDatabase(database, 40);
    const QString before = ServerFixture::clientsDigest(database);

    TFormSaveRestore window;
    prepare(window, database);
    window.ui()->FilenameEditRestore->setText(backup);
    const Answer answer = clickKillingServer(window, window.ui()->ButtonRestore);
    QVERIFY2(answer.failure.isEmpty(), qPrintable(answer.failure));
    QVERIFY(bringServerBack());
    const QString state = databaseState(database, before, sourceDigest);
    qInfo("restore, server killed | %s: %s | database: %s", qPrintable(answer.window),
          qPrintable(answer.text), qPrintable(state));
    QCOMPARE(answer.window, QStringLiteral("StandardErrorBox"));
    QVERIFY(!answer.busyMeanwhile);
    QCOMPARE(answer.text, QStringLiteral("Error reading data from the connection."));
    QVERIFY(isIdle(window));
    // What was there is gone, and what is there is an unfinished restore,
    // shut down; how far it got depends on when the server died.
    QVERIFY2(state.endsWith(QLatin1String(", shut down")), qPrintable(state));
    QVERIFY2(!state.startsWith(QLatin1String("its rows as before")), qPrintable(state));
    QCOMPARE(logLines(window), QStringList{"Fichier " + backup + " copié vers : " + workPath});
    QVERIFY(QFileInfo::exists(workPath));

    // The next restore, once the server is back, replaces whatever was left.
    const Answer again = click(window, window.ui()->ButtonRestore);
    QCOMPARE(again.text, QStringLiteral("restauration terminée"));
    QCOMPARE(ServerFixture::clientsDigest(database), sourceDigest);
}

QTEST_MAIN(TestServerKill)
#include "tst_serverkill.moc"
