// A restore source that is a pipe: a named pipe (mkfifo) or a process
// substitution (`--input <(cat x.gbz)`), read once from its start, through
// the working folder (the test server sees it) and over the service
// connection (the second server does not). A pipe nobody writes into, or
// whose writer goes quiet, never holds the program against SIGTERM or SIGINT.
#include "CliRun.h"
#include "RemoteServer.h"
#include "ServerFixture.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>

using namespace TestFiles;

namespace {

// The program's own exit after a stop, however busy the machine.
constexpr int kStopDeadlineMs = 5000;

// Whether the process `pid` holds `path` open.
bool holdsOpen(qint64 pid, const QString& path) {
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == target)
            return true;
    return false;
}

// Long enough for a run on a busy machine.
constexpr int kRunMs = 300000;

} // namespace

class TestPipeSources : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void fedPipe_data();
    void fedPipe();
    void silentPipe_data();
    void silentPipe();
    void quietWriter_data();
    void quietWriter();

private:
    void addServerRows(const char* what);
    TestServer target(bool remote) const;
    QProcessEnvironment environmentFor(const TestServer& server) const;
    // A fresh named pipe in the files folder.
    QString freshPipe(const QString& name) const;
    // Writes `script` ("$0" the file, "$1" the pipe, "$2" a byte count) into
    // the pipe from a shell of its own.
    void startWriter(const QString& script, const QString& file, const QString& pipe,
                     qint64 bytes = 0);
    QStringList workFolderEntries() const;

    QString workFolder;
    QString filesDir;
    QString sourceDigest;
    QString gbkFile;
    QString gbzFile;
    QProcess writer;
};

void TestPipeSources::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    const QString remoteReason = ServerFixture::unavailableReason(RemoteServer::server());
    QVERIFY2(remoteReason.isEmpty(), qPrintable(remoteReason));
    workFolder = CliRun::freshWorkFolder(QStringLiteral("pipe-sources"));
    QVERIFY(!workFolder.isEmpty());
    filesDir = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("pipe-sources-files"));
    QVERIFY(freshSharedFolder(filesDir));
    const QString source = ServerFixture::freshPath(QStringLiteral("pipe_sources.fdb"));
    ServerFixture::createDatabase(source, 3000);
    sourceDigest = ServerFixture::clientsDigest(source);
    gbkFile = QDir(filesDir).filePath(QStringLiteral("good.gbk"));
    gbzFile = QDir(filesDir).filePath(QStringLiteral("good.gbz"));
    ServerFixture::gbakBackup(source, gbkFile);
    QProcess zstd;
    zstd.start(QStringLiteral("zstd"), {"-q", "-f", gbkFile, "-o", gbzFile});
    QVERIFY(zstd.waitForFinished(60000));
    QCOMPARE(zstd.exitCode(), 0);
}

void TestPipeSources::cleanup() {
    if (writer.state() != QProcess::NotRunning) {
        writer.kill();
        writer.waitForFinished();
    }
}

TestServer TestPipeSources::target(bool remote) const {
    return remote ? RemoteServer::server() : ServerFixture::testServer();
}

QProcessEnvironment TestPipeSources::environmentFor(const TestServer& server) const {
    QProcessEnvironment environment = CliRun::environment();
    environment.insert(QStringLiteral("ISC_PASSWORD"), server.password);
    return environment;
}

QString TestPipeSources::freshPipe(const QString& name) const {
    const QString path = QDir(filesDir).filePath(name);
    QFile::remove(path);
    return ::mkfifo(QFile::encodeName(path).constData(), 0666) == 0 ? path : QString();
}

void TestPipeSources::startWriter(const QString& script, const QString& file, const QString& pipe,
                                  qint64 bytes) {
    writer.start(QStringLiteral("sh"), {"-c", script, file, pipe, QString::number(bytes)});
    QVERIFY(writer.waitForStarted());
}

QStringList TestPipeSources::workFolderEntries() const {
    return QDir(workFolder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
}

void TestPipeSources::addServerRows(const char* what) {
    for (const bool remote : {false, true}) {
        const char* way = remote ? "over the connection" : "through the working folder";
        QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(what, way))) << remote;
    }
}

void TestPipeSources::fedPipe_data() {
    QTest::addColumn<bool>("remote");
    // Through `--input <(cat file)` rather than a named pipe.
    QTest::addColumn<bool>("substitution");
    QTest::addColumn<QString>("sourceName");
    for (const bool remote : {false, true}) {
        const QString way = remote ? "over the connection" : "through the working folder";
        QTest::newRow(qPrintable(".gbz into a named pipe, " + way))
            << remote << false << "good.gbz";
        // The contents decide, also in a pipe: gbak's own backup named .gbz.
        QTest::newRow(qPrintable(".gbk into a named pipe named .gbz, " + way))
            << remote << false << "good.gbk";
        QTest::newRow(qPrintable(".gbz through a process substitution, " + way))
            << remote << true << "good.gbz";
        QTest::newRow(qPrintable(".gbk through a process substitution, " + way))
            << remote << true << "good.gbk";
    }
}

// The source is read once: the restore gets the backup's rows.
void TestPipeSources::fedPipe() {
    QFETCH(bool, remote);
    QFETCH(bool, substitution);
    QFETCH(QString, sourceName);
    const TestServer server = target(remote);
    const QString file = QDir(filesDir).filePath(sourceName);
    const QString database = ServerFixture::freshPath(QStringLiteral("pipe_fed.fdb"), server);
    ServerFixture::createDatabase(database, 40, server);

    std::unique_ptr<CliRun> run;
    if (!substitution) {
        const QString pipe = freshPipe(QStringLiteral("p.gbz"));
        QVERIFY(!pipe.isEmpty());
        startWriter(QStringLiteral(R"(exec cat "$0" > "$1")"), file, pipe);
        run = std::make_unique<CliRun>(QStringList{"restore", "--server", server.server, "--input",
                                                   pipe, "--database", database, "--json"},
                                       environmentFor(server));
    } else {
        run = CliRun::inShell(
            QStringLiteral(
                R"(exec "$0" restore --server "$1" --input <(cat "$2") --database "$3" --json)"),
            {server.server, file, database}, environmentFor(server));
    }
    QVERIFY2(run->finish(), qPrintable(run->report()));
    QVERIFY2(run->status() == 0, qPrintable(run->report()));
    QCOMPARE(run->json().value(QStringLiteral("outcome")).toString(), QStringLiteral("done"));
    QCOMPARE(ServerFixture::clientsDigest(database, server), sourceDigest);
    QCOMPARE(workFolderEntries().filter(QRegularExpression("^(_temp|\\.|_operation)")),
             QStringList());
}

void TestPipeSources::silentPipe_data() {
    QTest::addColumn<bool>("remote");
    QTest::addColumn<int>("signalNumber");
    for (const bool remote : {false, true}) {
        const QString way = remote ? "over the connection" : "through the working folder";
        QTest::newRow(qPrintable("SIGTERM, " + way)) << remote << SIGTERM;
        QTest::newRow(qPrintable("SIGINT, " + way)) << remote << SIGINT;
    }
}

// A named pipe nobody writes into: the stop ends the run at once, the
// database as it was, the working folder free for the next run.
void TestPipeSources::silentPipe() {
    QFETCH(bool, remote);
    QFETCH(int, signalNumber);
    const TestServer server = target(remote);
    const QString database = ServerFixture::freshPath(QStringLiteral("pipe_silent.fdb"), server);
    ServerFixture::createDatabase(database, 40, server);
    const QString before = ServerFixture::clientsDigest(database, server);
    const QString pipe = freshPipe(QStringLiteral("silent.gbz"));
    QVERIFY(!pipe.isEmpty());

    CliRun run(
        {"restore", "--server", server.server, "--input", pipe, "--database", database, "--json"},
        environmentFor(server));
    // Once it waits for the pipe's writer, or after a second all the same:
    // a program that waits inside the opening holds no descriptor yet.
    waitUntil([&] { return holdsOpen(run.pid(), pipe); }, 1000);
    run.signal(signalNumber);
    QVERIFY2(run.finish(kStopDeadlineMs), qPrintable(run.report()));
    QCOMPARE(run.status(), 1);
    QCOMPARE(run.err(), QStringLiteral("restauration annulée\n"));
    QCOMPARE(run.json().value(QStringLiteral("outcome")).toString(), QStringLiteral("cancelled"));
    QCOMPARE(ServerFixture::clientsDigest(database, server), before);
    QCOMPARE(workFolderEntries().filter(QRegularExpression("^(_temp|\\.|_operation)")),
             QStringList());

    // The working folder's lock went with the run.
    CliRun next({"restore", "--server", server.server, "--input", gbzFile, "--database", database},
                environmentFor(server));
    QVERIFY2(next.finish(), qPrintable(next.report()));
    QVERIFY2(next.status() == 0, qPrintable(next.report()));
    QCOMPARE(ServerFixture::clientsDigest(database, server), sourceDigest);
}

void TestPipeSources::quietWriter_data() {
    QTest::addColumn<bool>("remote");
    addServerRows("half of the backup, then nothing");
}

// The writer sends half of the backup and stays without a word: a stop ends
// the run. Through the working folder the server had not started; over the
// connection it had, and the database it replaced is put back.
void TestPipeSources::quietWriter() {
    QFETCH(bool, remote);
    const TestServer server = target(remote);
    const QString database = ServerFixture::freshPath(QStringLiteral("pipe_quiet.fdb"), server);
    ServerFixture::createDatabase(database, 40, server);
    const QString before = ServerFixture::clientsDigest(database, server);
    const quint64 inode = inodeOf(server.hostPath(database));
    const QString pipe = freshPipe(QStringLiteral("quiet.gbz"));
    QVERIFY(!pipe.isEmpty());
    // The writer's descriptor stays open in the sleep that follows.
    startWriter(QStringLiteral(R"(exec 3>"$1"; head -c "$2" "$0" >&3; exec sleep 600)"), gbkFile,
                pipe, QFileInfo(gbkFile).size() / 2);

    CliRun run(
        {"restore", "--server", server.server, "--input", pipe, "--database", database, "--json"},
        environmentFor(server));
    if (remote) {
        // The server has begun: it replaced the database's file.
        QVERIFY2(
            waitUntil([&] { return !run.running() || inodeOf(server.hostPath(database)) != inode; },
                      kRunMs),
            qPrintable(run.report()));
    } else {
        // Unpacking into the working file, which waits for the rest.
        QVERIFY2(waitUntil(
                     [&] {
                         return !run.running() ||
                                !workFolderEntries()
                                     .filter(QRegularExpression("^\\._temp\\.gbk\\."))
                                     .isEmpty();
                     },
                     kRunMs),
                 qPrintable(run.report()));
    }
    QVERIFY2(run.running(), qPrintable(run.report()));
    run.signal(SIGTERM);
    QVERIFY2(run.finish(), qPrintable(run.report()));
    QCOMPARE(run.status(), 1);
    QCOMPARE(run.json().value(QStringLiteral("outcome")).toString(), QStringLiteral("cancelled"));
    QCOMPARE(run.err(), remote ? QStringLiteral("restauration annulée. La base précédente a été "
                                                "remise en place\n")
                               : QStringLiteral("restauration annulée\n"));
    QCOMPARE(ServerFixture::clientsDigest(database, server), before);
    QCOMPARE(workFolderEntries().filter(QRegularExpression("^(_temp|\\.|_operation)")),
             QStringList());
}

QTEST_MAIN(TestPipeSources)
#include "tst_pipesources.moc"
