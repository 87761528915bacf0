// Restore sources that are not good backups, restored over an existing
// database: what the user is told, and what the database path holds after.
#include "FaultSupport.h"
#include "RecordingObserver.h"
#include "ServerFixture.h"
#include "ServerLogin.h"
#include "app/SaveRestoreU.h"
#include "firebird/ServerAnswer.h"
#include "ui_SaveRestoreU.h"
#include "utils/FonctionsUtiles.h"
#include "workflow/RestoreOperation.h"

#include <QtTest>

#include <system_error>

using namespace FaultSupport;

namespace {

// Marks a row whose source is a folder rather than a file.
const QByteArray Folder = "@folder";
// What follows the failure of a restore over a database that was there.
const QString PutBack = QStringLiteral(". La base précédente a été remise en place.");

QByteArray flipped(QByteArray data, qsizetype at) {
    data[at] = char(data[at] ^ 0x5A);
    return data;
}

// The server writes its backup in blocks, the last one padded with zeros.
qsizetype contentSize(const QByteArray& backup) {
    qsizetype size = backup.size();
    while (size > 0 && backup[size - 1] == '\0')
        --size;
    return size;
}

// "<rows>, <online or shut down>": what databaseState() must begin and end with.
bool matches(const QString& state, const QString& expected) {
    return state.startsWith(expected.section(QStringLiteral(", "), 0, 0)) &&
           state.endsWith(expected.section(QStringLiteral(", "), -1));
}

} // namespace

class TestRestoreSources : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void badSource_data();
    void badSource();
    void cutBackupNeverReadByTheServer_data();
    void cutBackupNeverReadByTheServer();

private:
    QString filesDir;
    QString workPath;
    QString backupDigest;
    QByteArray gbk;
    QByteArray gbz;
};

void TestRestoreSources::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    ServerFixture::useServerWritableDataHome(QStringLiteral("faults-sources"));
    workPath = QString::fromStdString(GetWorkFilePath("_temp.gbk", "", true));
    filesDir = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("faults-sources-files"));
    QVERIFY(freshSharedFolder(filesDir));

    const QString source = ServerFixture::freshPath(QStringLiteral("faults_sources.fdb"));
    ServerFixture::createDatabase(source, 300);
    backupDigest = ServerFixture::clientsDigest(source);
    const QString gbkFile = QDir(filesDir).filePath(QStringLiteral("good.gbk"));
    ServerFixture::gbakBackup(source, gbkFile);
    QProcess zstd;
    zstd.start(QStringLiteral("zstd"), {"-q", "-f", gbkFile, "-o", gbkFile + ".zst"});
    QVERIFY(zstd.waitForFinished(60000));
    QCOMPARE(zstd.exitCode(), 0);
    gbk = contentOf(gbkFile);
    gbz = contentOf(gbkFile + ".zst");
    QVERIFY(gbk.size() > 50000);
}

void TestRestoreSources::badSource_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // "@unzip:<why>", "@copy:<why>", "@refused", "@incomplete", "@done" or the exact text.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("databaseAfter");

    const QString kept = QStringLiteral("its rows as before, online");
    const QByteArray notABackup = QByteArray("Ceci n'est pas une sauvegarde.\n").repeated(500);

    // Compressed sources: UnZip refuses them before the server is asked anything,
    // and says why after "@unzip:".
    const QString truncated = QStringLiteral("@unzip:Compressed data is truncated");
    const QString notZstd = QStringLiteral("@unzip:Unknown frame descriptor");
    const QString isFolder =
        QString::fromStdString(std::make_error_code(std::errc::is_a_directory).message());
    QTest::newRow("empty .gbz") << "empty.gbz" << QByteArray() << truncated << kept;
    QTest::newRow("truncated .gbz")
        << "truncated.gbz" << gbz.left(gbz.size() / 2) << truncated << kept;
    QTest::newRow("corrupted .gbz") << "corrupted.gbz" << flipped(gbz, gbz.size() / 2)
                                    << "@unzip:Restored data doesn't match checksum" << kept;
    QTest::newRow("folder named .gbz") << "folder.gbz" << Folder << "@unzip:" + isFolder << kept;
    QTest::newRow("text file named .gbz") << "text.gbz" << notABackup << notZstd << kept;
    // The contents decide: gbak's own backup goes to the server as it is,
    // whatever the name says.
    QTest::newRow(".gbz that is really a .gbk") << "plain.gbz" << gbk << "@done"
                                                << "the backup's rows, online";
    QTest::newRow(".gbz that is really a .gbk, cut in half")
        << "plain-half.gbz" << gbk.left(gbk.size() / 2) << "@incomplete" << kept;

    // Plain sources go to the server as they are.
    QTest::newRow("folder named .gbk") << "folder.gbk" << Folder << "@copy:" + isFolder << kept;
    QTest::newRow("empty .gbk") << "empty.gbk" << QByteArray() << "@refused" << kept;
    QTest::newRow("text file named .gbk") << "text.gbk" << notABackup << "@refused" << kept;
    // The contents decide: zstd data is unpacked whatever the name says.
    QTest::newRow(".gbk that is really a .gbz") << "packed.gbk" << gbz << "@done"
                                                << "the backup's rows, online";
    QTest::newRow("truncated .gbk, half")
        << "half.gbk" << gbk.left(gbk.size() / 2) << "@incomplete" << kept;
    QTest::newRow("truncated .gbk, the last 16 bytes of content")
        << "almost.gbk" << gbk.left(contentSize(gbk) - 16) << "@incomplete" << kept;
    QTest::newRow(".gbk without its zero padding (nothing lost)")
        << "unpadded.gbk" << gbk.left(contentSize(gbk)) << "@done"
        << "the backup's rows, online";
    QTest::newRow("corrupted .gbk, one byte in the data")
        << "corrupted.gbk" << flipped(gbk, gbk.size() / 2) << "@done"
        << "other rows, online";
}

void TestRestoreSources::badSource() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QFETCH(QString, databaseAfter);

    const QString file = QDir(filesDir).filePath(name);
    if (content == Folder)
        QVERIFY(QDir().mkpath(file));
    else
        QVERIFY(writeFile(file, content));
    const QString database = ServerFixture::freshPath(QStringLiteral("faults_sources_db.fdb"));
    ServerFixture::createDatabase(database, 40);
    const QString before = ServerFixture::clientsDigest(database);

    TFormSaveRestore window;
    prepare(window, database);
    window.ui()->FilenameEditRestore->setText(file);
    const Answer answer = click(window, window.ui()->ButtonRestore);
    QVERIFY2(answer.failure.isEmpty(), qPrintable(answer.failure));
    const QString state = databaseState(database, before, backupDigest);
    qInfo("%s | %s: %s | database: %s", qPrintable(name), qPrintable(answer.window),
          qPrintable(answer.text), qPrintable(state));

    QVERIFY(isIdle(window));
    if (message == QLatin1String("@done")) {
        QCOMPARE(answer.window, QStringLiteral("TShowMessageForm"));
        QCOMPARE(answer.text, QStringLiteral("restauration terminée"));
    } else {
        QCOMPARE(answer.window, QStringLiteral("StandardErrorBox"));
        const QString reason = message.section(QLatin1Char(':'), 1);
        if (message.startsWith(QLatin1String("@unzip:")))
            message = "Impossible de dézipper le fichier " + file + " en " + workPath + ": " +
                      reason + ".";
        else if (message.startsWith(QLatin1String("@copy:")))
            message = "Impossible de copier le fichier " + file + " vers " + workPath + ": " +
                      reason + ".";
        else if (message == QLatin1String("@refused"))
            message = QStringLiteral("expected backup description record\r\n"
                                     "Exiting before completion due to errors") +
                      PutBack;
        else if (message == QLatin1String("@incomplete"))
            message = "La restauration de " + file +
                      " n'est pas allée à son terme : le fichier de sauvegarde est incomplet ou "
                      "illisible" +
                      PutBack;
        QCOMPARE(answer.text, message);
    }
    QVERIFY2(matches(state, databaseAfter), qPrintable(state));
    if (!message.startsWith(QLatin1String("Impossible")))
        QVERIFY(!QFileInfo(database).isDir());
}

void TestRestoreSources::cutBackupNeverReadByTheServer_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("a .gbk cut in half") << "cut.gbk" << gbk.left(gbk.size() / 2);
    QTest::newRow("a .gbz of a .gbk cut in half") << "cut-gbk.gbz" << QByteArray("@zstd");
}

// Firebird 3.0's restore, reading a backup file that ends too early, asks
// for the next volume on its standard output: in the daemon, the first file
// it opened (a lock file, or its security database). A backup not proven
// whole goes over the connection, where the server ends with an error and
// writes nothing; the server answers after it.
void TestRestoreSources::cutBackupNeverReadByTheServer() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QVERIFY(serverPid() != 0);
    const QString file = QDir(filesDir).filePath(name);
    if (content == "@zstd") {
        QVERIFY(writeFile(file + ".cut", gbk.left(gbk.size() / 2)));
        QProcess zstd;
        zstd.start(QStringLiteral("zstd"), {"-q", "-f", file + ".cut", "-o", file});
        QVERIFY(zstd.waitForFinished(60000));
        QCOMPARE(zstd.exitCode(), 0);
    } else {
        QVERIFY(writeFile(file, content));
    }
    const QByteArray prompt = "Press return to reopen that file";
    const QString database = ServerFixture::freshPath(QStringLiteral("faults_cut.fdb"));
    ServerFixture::createDatabase(database, 40);
    const QString rows = ServerFixture::clientsDigest(database);

    RecordingObserver observer;
    try {
        RestoreOperation::run({serverLogin(), file.toStdString(), database.toStdString(), false},
                              observer);
        QFAIL("a cut backup was restored");
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        QVERIFY2(text.contains("La restauration de " + file +
                               " n'est pas allée à son terme : le fichier de sauvegarde est "
                               "incomplet ou illisible"),
                 e.what());
        QVERIFY2(text.endsWith(PutBack.chopped(1)), e.what());
    }
    QCOMPARE(serverFilesHolding(prompt), QStringList());
    QVERIFY(ServerAnswer::answers(serverLogin()));
    QCOMPARE(ServerFixture::clientsDigest(database), rows);
}

QTEST_MAIN(TestRestoreSources)
#include "tst_restoresources.moc"
