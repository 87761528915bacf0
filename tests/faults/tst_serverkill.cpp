// The server process killed (SIGKILL) while the window drains the output of a
// backup or a restore. Needs root; the server is always brought back.
#include "FaultSupport.h"
#include "ServerFixture.h"
#include "app/SaveRestoreU.h"
#include "ui_SaveRestoreU.h"
#include "utils/FonctionsUtiles.h"

#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace FaultSupport;

namespace {

// Kills the server from inside the window's line loop, at the first moment
// the loop lets events through once `line` lines have been fetched.
class KillInLineLoop {
public:
    // With `afterLog`, only once the log holds a line that starts with it.
    KillInLineLoop(const TFormSaveRestore& window, int line, const QString& afterLog = {}) {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this, &window, line, afterLog] {
            if (!window.isBusy() || window.lineCount() < line)
                return;
            if (!afterLog.isEmpty() &&
                !logLines(window)
                     .filter(QRegularExpression("^" + QRegularExpression::escape(afterLog)))
                     .size())
                return;
            timer.stop();
            killedAtLine = window.lineCount();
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
Answer clickKillingServer(TFormSaveRestore& window, QAbstractButton* button,
                          const QString& afterLog = {}) {
    KillInLineLoop kill(window, 10, afterLog);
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
    void killDuringVerification();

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

// The restore over a database of known rows fails; the program puts that
// database back once the server answers again (brought back meanwhile, as
// its guard would).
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
    // Once the server has died, it is brought back while the window waits.
    std::atomic<bool> over{false};
    std::thread restart([&over, pid = serverPid()] {
        while (!over && serverPid() == pid)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!over)
            bringServerBack();
    });
    // While the server restores, after the safety copy of the database.
    const Answer answer =
        clickKillingServer(window, window.ui()->ButtonRestore, "Copie de sécurité de ");
    over = true;
    restart.join();
    QVERIFY2(answer.failure.isEmpty(), qPrintable(answer.failure));
    QVERIFY(bringServerBack());
    const QString state = databaseState(database, before, sourceDigest);
    qInfo("restore, server killed | %s: %s | database: %s", qPrintable(answer.window),
          qPrintable(answer.text), qPrintable(state));
    QCOMPARE(answer.window, QStringLiteral("StandardErrorBox"));
    QVERIFY(!answer.busyMeanwhile);
    QCOMPARE(answer.text, QStringLiteral("Error reading data from the connection. La base "
                                         "précédente a été remise en place."));
    QVERIFY(isIdle(window));
    QCOMPARE(state, QStringLiteral("its rows as before, online"));
    const QStringList log = logLines(window);
    QCOMPARE(log.size(), 2);
    QCOMPARE(log[0], "Fichier " + backup + " copié vers : " + workPath);
    QVERIFY2(log[1].startsWith("Copie de sécurité de " + database + " : "), qPrintable(log[1]));

    // The next restore, once the server is back, replaces whatever was left.
    const Answer again = click(window, window.ui()->ButtonRestore);
    QCOMPARE(again.text, QStringLiteral("restauration terminée"));
    QCOMPARE(ServerFixture::clientsDigest(database), sourceDigest);
}

// A verified backup whose verification loses its server: the previous backup
// stays, the new one is set aside, and once the server is back the next run
// leaves no scratch database.
void TestServerKill::killDuringVerification() {
    ServerGuard guard;
    const QString folder = QDir(filesDir).filePath(QStringLiteral("verification"));
    QVERIFY(freshSharedFolder(folder));
    const QString target = QDir(folder).filePath(QStringLiteral("base.gbz"));
    const QByteArray earlier = "an earlier backup, to be kept";
    QVERIFY(writeFile(target, earlier));
    const QString scratch = QFileInfo(workPath).dir().filePath(QStringLiteral("_verification.fdb"));

    TFormSaveRestore window;
    prepare(window, sourceDb);
    window.ui()->FilenameEditSave->setText(target);
    window.ui()->CheckBoxVerify->setChecked(true);
    // The server's output of the verification comes after the backup's line.
    const Answer answer =
        clickKillingServer(window, window.ui()->ButtonSave, "Fichier sauvegardé vers ");
    QVERIFY2(answer.failure.isEmpty(), qPrintable(answer.failure));
    QVERIFY2(answer.text.startsWith(QStringLiteral("La vérification de la sauvegarde a échoué : ")),
             qPrintable(answer.text));
    QCOMPARE(contentOf(target), earlier);
    QCOMPARE(entries(folder), QStringList({"base.gbz", "base.gbz.echec-verification"}));

    QVERIFY(bringServerBack());
    const Answer again = click(window, window.ui()->ButtonSave);
    QCOMPARE(again.text, QStringLiteral("sauvegarde terminée"));
    QVERIFY(logLines(window).contains(QStringLiteral("sauvegarde vérifiée : 1 table, 3000 "
                                                     "enregistrements")));
    QVERIFY(!QFileInfo::exists(scratch));
    QVERIFY(!QFileInfo::exists(workPath));
}

QTEST_MAIN(TestServerKill)
#include "tst_serverkill.moc"
