// A run of the command line killed half way (SIGKILL: no handler runs, nothing
// is tidied) leaves the record of its operation in the working folder. The
// next start of the window or of the command line says what the killed run
// may have left broken, and removes what it left behind; the record of a run
// still at work is left alone.
#include "CliRun.h"
#include "FaultSupport.h"
#include "RemoteServer.h"
#include "ServerFixture.h"
#include "app/SaveRestoreU.h"

#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <functional>
#include <sys/stat.h>

using namespace FaultSupport;

namespace {

// Where the killed run is when it is killed.
enum KillPoint { DuringSafetyCopy, WhileReplacing };
// Who runs next.
enum NextRun { Window, CommandLine };

const QString kLeft = QStringLiteral("Fichier laissé par l'opération interrompue supprimé : ");

// Long enough for a run on a busy machine.
constexpr int kRunMs = 300000;

bool waitFor(const std::function<bool()>& done) {
    return TestFiles::waitUntil(done, kRunMs);
}

// The hidden files of `folder`: the scratch files of ScratchFile.
QStringList hiddenIn(const QString& folder) {
    return QDir(folder)
        .entryList(QDir::Files | QDir::Hidden | QDir::System)
        .filter(QRegularExpression(QStringLiteral("^\\.")));
}

} // namespace

class TestKilledRuns : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void killedRestore_data();
    void killedRestore();
    void killedVerification_data();
    void killedVerification();
    void liveRunLeftAlone();

private:
    // The lines the next run shows: the window's log at its start, or what
    // the command line writes before its own backup of a small database.
    QStringList nextRunLines(NextRun next, const TestServer& server);
    QProcessEnvironment environmentFor(const TestServer& server) const;

    QString workFolder;
    QString replacedFolder;
    QString filesDir;
    QString bigDb;
    QString bigGbz;
    QString smallDb;
    QString smallRemoteDb;
    QString recordPath;
};

void TestKilledRuns::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    workFolder = CliRun::freshWorkFolder(QStringLiteral("killed-runs"));
    QVERIFY(!workFolder.isEmpty());
    // The window of this test runs in this process, whose working folder has
    // the name of its own executable: it is made the command line's, as the
    // program's window and command line, one executable, share theirs.
    const QString ownFolder =
        QDir(QFileInfo(workFolder).path())
            .filePath(QFileInfo(QCoreApplication::applicationFilePath()).baseName());
    QVERIFY(QFileInfo(ownFolder).isSymLink() ? QFile::remove(ownFolder)
                                             : QDir(ownFolder).removeRecursively());
    QVERIFY(QFile::link(workFolder, ownFolder));
    replacedFolder = QDir(workFolder).filePath(QStringLiteral("replaced"));
    recordPath = QDir(workFolder).filePath(QStringLiteral("_operation.json"));
    filesDir = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("killed-runs-files"));
    QVERIFY(freshSharedFolder(filesDir));
    // Large enough that its restore and its verification last a few seconds.
    bigDb = ServerFixture::freshPath(QStringLiteral("killed_big.fdb"));
    ServerFixture::createDatabase(bigDb, 100000);
    const QString bigGbk = QDir(filesDir).filePath(QStringLiteral("big.gbk"));
    ServerFixture::gbakBackup(bigDb, bigGbk);
    bigGbz = QDir(filesDir).filePath(QStringLiteral("big.gbz"));
    QCOMPARE(run(QStringLiteral("zstd"), {"-q", "-f", bigGbk, "-o", bigGbz}), 0);
    smallDb = ServerFixture::freshPath(QStringLiteral("killed_small.fdb"));
    ServerFixture::createDatabase(smallDb, 40);
    const TestServer remote = RemoteServer::server();
    const QString remoteReason = ServerFixture::unavailableReason(remote);
    QVERIFY2(remoteReason.isEmpty(), qPrintable(remoteReason));
    smallRemoteDb = ServerFixture::freshPath(QStringLiteral("killed_small.fdb"), remote);
    ServerFixture::createDatabase(smallRemoteDb, 40, remote);
}

QProcessEnvironment TestKilledRuns::environmentFor(const TestServer& server) const {
    QProcessEnvironment environment = CliRun::environment();
    environment.insert(QStringLiteral("ISC_PASSWORD"), server.password);
    return environment;
}

QStringList TestKilledRuns::nextRunLines(NextRun next, const TestServer& server) {
    if (next == Window) {
        TFormSaveRestore window;
        return logLines(window);
    }
    const bool remote = server.server != ServerFixture::server();
    CliRun run({"backup", "--server", server.server, "--database", remote ? smallRemoteDb : smallDb,
                "--output", QDir(filesDir).filePath(QStringLiteral("next.gbz"))},
               environmentFor(server));
    if (!run.finish() || run.status() != 0)
        qWarning("%s", qPrintable(run.report()));
    return run.out().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestKilledRuns::killedRestore_data() {
    QTest::addColumn<int>("killPoint");
    QTest::addColumn<int>("next");
    QTest::newRow("killed while the server replaces the database, then the window")
        << int(WhileReplacing) << int(Window);
    QTest::newRow("killed while the server replaces the database, then the command line")
        << int(WhileReplacing) << int(CommandLine);
    QTest::newRow("killed during the safety copy, then the command line")
        << int(DuringSafetyCopy) << int(CommandLine);
    QTest::newRow("killed during the safety copy, then the window")
        << int(DuringSafetyCopy) << int(Window);
}

void TestKilledRuns::killedRestore() {
    QFETCH(int, killPoint);
    QFETCH(int, next);
    // Each row its own: the server may still restore the last row's after
    // the kill.
    static int row = 0;
    const QString database =
        ServerFixture::freshPath(QStringLiteral("killed_target_%1.fdb").arg(++row));
    // The safety copy of a large database lasts; a small one's is over at once.
    ServerFixture::createDatabase(database, killPoint == DuringSafetyCopy ? 100000 : 40);
    const QString before = ServerFixture::clientsDigest(database);
    const quint64 inode = TestFiles::inodeOf(database);
    const QString workPath = QDir(workFolder).filePath(QStringLiteral("_temp.gbk"));

    CliRun killed({"restore", "--input", bigGbz, "--database", database});
    const bool reached = waitFor([&] {
        if (!killed.running())
            return true;
        if (killPoint == DuringSafetyCopy)
            return !hiddenIn(replacedFolder).isEmpty();
        return TestFiles::inodeOf(database) != inode;
    });
    QVERIFY2(reached && killed.running(), qPrintable(killed.report()));
    killed.signal(SIGKILL);
    QVERIFY(!killed.finish());
    QVERIFY(QFileInfo::exists(recordPath));

    const QStringList lines = nextRunLines(NextRun(next), ServerFixture::testServer());
    QVERIFY2(!lines.isEmpty(), "the next run said nothing");
    if (killPoint == DuringSafetyCopy) {
        QCOMPARE(lines.first(), "La restauration de " + database +
                                    " a été interrompue avant de remplacer la base : celle-ci "
                                    "n'a pas changé");
        QCOMPARE(ServerFixture::clientsDigest(database), before);
        QVERIFY2(!lines
                      .filter(QRegularExpression("^" + QRegularExpression::escape(kLeft) +
                                                 QRegularExpression::escape(replacedFolder) +
                                                 "/\\..*\\.tmp$"))
                      .isEmpty(),
                 qPrintable(lines.join('\n')));
    } else {
        // The command line names its command; the window, which has no
        // options, its button only.
        const QString command =
            next == CommandLine
                ? "« saverestore undo --database " + QRegularExpression::escape(database) + " » ou "
                : QString();
        const QRegularExpression warning(
            "^La restauration de " + QRegularExpression::escape(database) +
            " a été interrompue avant sa fin : la base " + QRegularExpression::escape(database) +
            " est peut-être incomplète\\. " + command +
            "« Annuler la dernière restauration » remet la base d'avant, dont la copie est "
            "(.+)$");
        const QRegularExpressionMatch match = warning.match(lines.first());
        QVERIFY2(match.hasMatch(), qPrintable(lines.first()));
        const QFileInfo copy(match.captured(1));
        QVERIFY2(copy.isFile(), qPrintable(copy.filePath()));
        QCOMPARE(copy.path(), replacedFolder);
    }
    QVERIFY2(lines.contains(kLeft + workPath), qPrintable(lines.join('\n')));
    QVERIFY(!QFileInfo::exists(workPath));
    QVERIFY(!QFileInfo::exists(recordPath));
    QCOMPARE(hiddenIn(replacedFolder), QStringList());
    QCOMPARE(hiddenIn(workFolder), QStringList());

    // Said once: the run after has nothing to say of it.
    TFormSaveRestore window;
    QCOMPARE(logLines(window), QStringList());
}

void TestKilledRuns::killedVerification_data() {
    QTest::addColumn<bool>("remote");
    QTest::newRow("through the working folder") << false;
    QTest::newRow("over the connection") << true;
}

// A verification killed half way leaves its scratch database and a backup
// named as one that failed its verification: the next run removes both.
void TestKilledRuns::killedVerification() {
    QFETCH(bool, remote);
    const TestServer server = remote ? RemoteServer::server() : ServerFixture::testServer();
    QString database = bigDb;
    QString scratch = QDir(workFolder).filePath(QStringLiteral("_verification.fdb"));
    if (remote) {
        // Its backup comes in pieces over the connection: smaller, and its
        // verification still lasts.
        database = ServerFixture::freshPath(QStringLiteral("killed_big.fdb"), server);
        ServerFixture::createDatabase(database, 20000, server);
        scratch = server.hostPath(QFileInfo(database).path() + "/." +
                                  QFileInfo(database).fileName() + ".saverestore-verification.fdb");
    }
    QFile::remove(scratch);
    const QString target = QDir(filesDir).filePath(QStringLiteral("verified.gbz"));
    const QByteArray earlier = "an earlier backup, to be kept";
    QVERIFY(writeFile(target, earlier));
    const QString unproven = target + QStringLiteral(".echec-verification");

    CliRun killed({"backup", "--server", server.server, "--database", database, "--output", target,
                   "--verify"},
                  environmentFor(server));
    QVERIFY2(waitFor([&] { return !killed.running() || QFileInfo::exists(scratch); }),
             qPrintable(killed.report()));
    QVERIFY2(killed.running(), qPrintable(killed.report()));
    killed.signal(SIGKILL);
    QVERIFY(!killed.finish());
    QVERIFY(QFileInfo::exists(unproven));

    const QStringList lines = nextRunLines(CommandLine, server);
    QVERIFY2(!lines.isEmpty(), "the next run said nothing");
    QCOMPARE(lines.first(), "La sauvegarde de " + database + " a été interrompue avant sa fin");
    QVERIFY2(lines.contains(kLeft + unproven), qPrintable(lines.join('\n')));
    QVERIFY(!QFileInfo::exists(unproven));
    QVERIFY(!QFileInfo::exists(scratch));
    QCOMPARE(contentOf(target), earlier);
    QVERIFY(!QFileInfo::exists(recordPath));
    QCOMPARE(ServerFixture::unavailableReason(server), QString());
}

// A run that waits (for a pipe nobody writes into) holds the working folder:
// the window started meanwhile leaves its record alone.
void TestKilledRuns::liveRunLeftAlone() {
    const QString pipe = QDir(filesDir).filePath(QStringLiteral("silent.gbz"));
    QFile::remove(pipe);
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0666), 0);
    const QString database = ServerFixture::freshPath(QStringLiteral("killed_live.fdb"));
    ServerFixture::createDatabase(database, 40);

    CliRun live({"restore", "--input", pipe, "--database", database});
    QVERIFY2(waitFor([&] { return !live.running() || QFileInfo::exists(recordPath); }),
             qPrintable(live.report()));
    {
        TFormSaveRestore window;
        QCOMPARE(logLines(window), QStringList());
    }
    QVERIFY(QFileInfo::exists(recordPath));
    live.signal(SIGTERM);
    QVERIFY2(live.finish(), qPrintable(live.report()));
    QCOMPARE(live.err(), QStringLiteral("restauration annulée\n"));
    QVERIFY(!QFileInfo::exists(recordPath));
}

QTEST_MAIN(TestKilledRuns)
#include "tst_killedruns.moc"
