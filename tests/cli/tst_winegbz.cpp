// A .gbz made by Backup.dll under wine (backuptool.exe of the Windows build
// in build/windows, made by the test windows_layers) restores through the
// command line of Linux against the real server, to the rows of the database
// it was made from.
#include "CliRun.h"
#include "ServerFixture.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

using namespace TestFiles;

class TestWineGbz : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void restoresUnderLinux_data();
    void restoresUnderLinux();

private:
    QString filesDir;
    QString sourceBackup;
    QString sourceDigest;
};

void TestWineGbz::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    QVERIFY2(QFileInfo::exists(SR_BACKUPTOOL),
             "no " SR_BACKUPTOOL ": the Windows build is missing");
    QVERIFY(!CliRun::freshWorkFolder(QStringLiteral("wine-gbz")).isEmpty());
    filesDir = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("wine-gbz-files"));
    QVERIFY(freshSharedFolder(filesDir));
    const QString sourceDb = ServerFixture::freshPath(QStringLiteral("wine_source.fdb"));
    ServerFixture::createDatabase(sourceDb, 2000);
    sourceDigest = ServerFixture::clientsDigest(sourceDb);
    sourceBackup = QDir(filesDir).filePath(QStringLiteral("source.gbk"));
    ServerFixture::gbakBackup(sourceDb, sourceBackup);
}

void TestWineGbz::restoresUnderLinux_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("plain name") << "wine.gbz";
    QTest::newRow("accents and blanks") << "copie d'été 2024.gbz";
}

void TestWineGbz::restoresUnderLinux() {
    QFETCH(QString, name);
    const QString packed = QDir(filesDir).filePath(name);

    // Wine's drive Z: is the root of Linux.
    QProcess wine;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), QStringLiteral(SR_WINEPREFIX));
    environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    environment.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    wine.setProcessEnvironment(environment);
    wine.start(QStringLiteral(SR_WINE), {QStringLiteral(SR_BACKUPTOOL), QStringLiteral("zip"),
                                         "Z:" + sourceBackup, "Z:" + packed});
    QVERIFY(wine.waitForFinished(120000));
    QVERIFY2(wine.exitStatus() == QProcess::NormalExit && wine.exitCode() == 0,
             wine.readAllStandardError().constData());
    // zstd's magic number: the file is compressed, not the backup copied.
    QCOMPARE(contentOf(packed).left(4), QByteArray("\x28\xb5\x2f\xfd"));

    const QString database = ServerFixture::freshPath(QStringLiteral("wine_restored.fdb"));
    CliRun restore({"restore", "--input", packed, "--database", database});
    QVERIFY2(restore.finish() && restore.status() == 0, qPrintable(restore.report()));
    QCOMPARE(ServerFixture::clientsDigest(database), sourceDigest);
}

QTEST_GUILESS_MAIN(TestWineGbz)
#include "tst_winegbz.moc"
