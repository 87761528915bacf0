// The program with Firebird 4.0's client library in place of Debian 12's 3.0
// one: a verified backup and a restore through the command line against the
// test server, a 3.0 or a 4.0 one as the run is. The library is Debian 13's
// libfbclient of the tree of scripts/firebird4-server.sh; it needs Debian
// 13's C library, so the program starts through that tree's loader, with
// the tree's libraries first on the library path and this machine's after.
#include "CliRun.h"
#include "ServerFixture.h"
#include "TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

using namespace TestFiles;

namespace {

const QString StartThroughTheTree =
    QStringLiteral(R"(exec "$SR_LOADER" --library-path "$SR_LIBRARY_PATH" "$0" "$@")");

// Every line the loader wrote into the files `prefix`.<pid>.
QString loaderLog(const QString& prefix) {
    QString text;
    QDirIterator files(QFileInfo(prefix).path(), {QFileInfo(prefix).fileName() + ".*"});
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

} // namespace

class TestClientLibrary : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void backupAndRestoreWithTheNewerClient();

private:
    QProcessEnvironment throughTheTree(const QString& loaderLogPrefix) const;

    QString tree;
    QString filesDir;
};

void TestClientLibrary::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    tree = qEnvironmentVariable("SR_FB4_TREE");
    QVERIFY2(QFileInfo::exists(tree + "/usr/lib/x86_64-linux-gnu/libfbclient.so.2"),
             "SR_FB4_TREE names no Debian 13 tree with libfbclient: run the tests through "
             "scripts/test.sh");
    QVERIFY(!CliRun::freshWorkFolder(QStringLiteral("client-library-xdg")).isEmpty());
    filesDir = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("client-library-files"));
    QVERIFY(freshSharedFolder(filesDir));
}

// The loader and the tree's libraries, its Firebird root for the client's
// plugins and messages, and the loader's record of the libraries it loads.
QProcessEnvironment TestClientLibrary::throughTheTree(const QString& loaderLogPrefix) const {
    QProcessEnvironment environment = CliRun::environment();
    const QString libraries = tree + QStringLiteral("/usr/lib/x86_64-linux-gnu");
    environment.insert(QStringLiteral("SR_LOADER"), libraries + "/ld-linux-x86-64.so.2");
    environment.insert(QStringLiteral("SR_LIBRARY_PATH"),
                       libraries + ":/usr/lib/x86_64-linux-gnu:/lib/x86_64-linux-gnu");
    environment.insert(QStringLiteral("FIREBIRD"), libraries + "/firebird/4.0");
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    environment.insert(QStringLiteral("LD_DEBUG_OUTPUT"), loaderLogPrefix);
    return environment;
}

void TestClientLibrary::backupAndRestoreWithTheNewerClient() {
    const QString source = ServerFixture::freshPath(QStringLiteral("client4_source.fdb"));
    ServerFixture::createDatabase(source, 400);
    const QString digest = ServerFixture::clientsDigest(source);
    const QString backup = QDir(filesDir).filePath(QStringLiteral("client4.gbz"));
    const QString restored = ServerFixture::freshPath(QStringLiteral("client4_restored.fdb"));
    const QString log = QDir(filesDir).filePath(QStringLiteral("loader"));

    const auto save = CliRun::inShell(StartThroughTheTree,
                                      {"backup", "--server", ServerFixture::server(), "--database",
                                       source, "--output", backup, "--verify", "--json"},
                                      throughTheTree(log));
    QVERIFY2(save->finish() && save->status() == 0, qPrintable(save->report()));
    QCOMPARE(save->json()["verified"], QJsonValue(true));
    const auto restore = CliRun::inShell(
        StartThroughTheTree,
        {"restore", "--server", ServerFixture::server(), "--input", backup, "--database", restored},
        throughTheTree(log));
    QVERIFY2(restore->finish() && restore->status() == 0, qPrintable(restore->report()));
    QCOMPARE(ServerFixture::clientsDigest(restored), digest);

    // Both runs loaded the tree's libfbclient, Firebird 4.0's, and no other.
    const QString loaded = loaderLog(log);
    QCOMPARE(loaded.count(QStringLiteral("calling init: ") + tree +
                          "/usr/lib/x86_64-linux-gnu/libfbclient.so.2"),
             2);
    QCOMPARE(loaded.count(QStringLiteral("/usr/lib/x86_64-linux-gnu/libfbclient.so")),
             loaded.count(tree + "/usr/lib/x86_64-linux-gnu/libfbclient.so"));
}

QTEST_MAIN(TestClientLibrary)
#include "tst_clientlibrary.moc"
