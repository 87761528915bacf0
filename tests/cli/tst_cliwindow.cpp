// The command line against the window: a backup made by one restores in the
// other, to the same rows. The window is the program's own, driven as a
// process (saverestore-driven).
#include "CliRun.h"
#include "DrivenRun.h"
#include "ServerFixture.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

using namespace TestFiles;

// Makes a backup of one source database with one program, restores it with the other, and compares
// a digest of the result with the source's. The fields are set once in initTestCase and only read
// afterwards, so the rows do not depend on each other's order.
class TestCliWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void oneRestoresTheOther_data();
    void oneRestoresTheOther();

private:
    // Runs the window's backup or restore; empty when it ended as it should,
    // otherwise what it showed.
    QString runWindow(const QStringList& arguments, const QString& ending);

    QString filesDir;
    QString sourceDb;
    // Taken before the first row runs, so nothing may change sourceDb after that.
    QString sourceDigest;
};

void TestCliWindow::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    const QString workFolder = CliRun::freshWorkFolder(QStringLiteral("cli-window"));
    QVERIFY(!workFolder.isEmpty());
    // The window's program has a working folder of its own name.
    QVERIFY(
        !CliRun::freshWorkFolder(QStringLiteral("cli-window"), QStringLiteral("saverestore-driven"))
             .isEmpty());
    filesDir = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("cli-window-files"));
    QVERIFY(freshSharedFolder(filesDir));
    sourceDb = ServerFixture::freshPath(QStringLiteral("cli_window_source.fdb"));
    ServerFixture::createDatabase(sourceDb, 300);
    sourceDigest = ServerFixture::clientsDigest(sourceDb);
}

// Needs filesDir to be set already, since the window's configuration folder is placed inside it.
QString TestCliWindow::runWindow(const QStringList& arguments, const QString& ending) {
    const QString configHome = QDir(filesDir).filePath(QStringLiteral("config"));
    freshSharedFolder(configHome);
    return DrivenRun::boxAfterClick(arguments, configHome, ending);
}

// Only the file name's extension tells compressed from plain: no other argument passed to either
// program differs between such rows.
void TestCliWindow::oneRestoresTheOther_data() {
    QTest::addColumn<bool>("windowBacksUp");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("command line to window, compressed") << false << "by-cli.gbz";
    QTest::newRow("command line to window, plain") << false << "by-cli.gbk";
    QTest::newRow("window to command line, compressed") << true << "by-window.gbz";
    QTest::newRow("window to command line, plain") << true << "by-window.gbk";
}

void TestCliWindow::oneRestoresTheOther() {
    QFETCH(bool, windowBacksUp);
    QFETCH(QString, fileName);
    const QString backup = QDir(filesDir).filePath(fileName);
    QFile::remove(backup);
    // All four rows restore to this same name, so the path is asked for afresh in each.
    const QString restored = ServerFixture::freshPath(QStringLiteral("cli_window_restored.fdb"));

    if (windowBacksUp) {
        // Comparing with an empty string makes a failure print what the window showed, and
        // QCOMPARE then leaves the test before the restore starts.
        QCOMPARE(runWindow({"backup", "--database", sourceDb, "--target", backup},
                           QStringLiteral("sauvegarde terminée")),
                 QString());
        CliRun restore({"restore", "--input", backup, "--database", restored});
        // The && reads the status only once finish() has succeeded.
        QVERIFY2(restore.finish() && restore.status() == 0, qPrintable(restore.report()));
    } else {
        CliRun save({"backup", "--database", sourceDb, "--output", backup});
        QVERIFY2(save.finish() && save.status() == 0, qPrintable(save.report()));
        // The window takes --source and --target where the command line takes --input and
        // --output.
        QCOMPARE(runWindow({"restore", "--database", restored, "--source", backup},
                           QStringLiteral("restauration terminée")),
                 QString());
    }
    QCOMPARE(ServerFixture::clientsDigest(restored), sourceDigest);
}

// No GUI application is needed here, as the window runs in its own process.
QTEST_GUILESS_MAIN(TestCliWindow)
#include "tst_cliwindow.moc"
