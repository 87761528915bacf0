// Two hundred operations in a row in one window, backups and restores in
// turn: the program's memory, descriptors and threads stay level, and no
// connection of ours to the server outlives its operation. The files live in
// memory (/dev/shm) where it can be had, which keeps the run short.
#include "FaultSupport.h"
#include "ServerFixture.h"
#include "app/SaveRestoreU.h"
#include "firebird/ServiceConnection.h"
#include "ui_SaveRestoreU.h"
#include "utils/FonctionsUtiles.h"

#include <QtTest>

using namespace FaultSupport;

namespace {

// Each round is one backup and one restore.
constexpr int Rounds = 100;
// Rounds after which the libraries have made their one-time allocations.
constexpr int WarmUp = 10;
// Far less than one reply buffer (32000 bytes) or one writer's buffers
// (4 MiB) per operation would add over the rounds that follow the warm-up.
constexpr qint64 AllowedGrowthKb = 4096;

qint64 statusField(const char* name) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(qstrlen(name)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QSet<QString> socketInodes() {
    QSet<QString> inodes;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.contains(QLatin1String("socket:[")))
            inodes << target.section(QLatin1Char('['), 1).chopped(1);
    }
    return inodes;
}

// This process's TCP connections to the server's port that are not closed.
int connectionsToServer() {
    const QSet<QString> ours = socketInodes();
    int count = 0;
    for (const QString& table :
         {QStringLiteral("/proc/self/net/tcp"), QStringLiteral("/proc/self/net/tcp6")}) {
        QFile file(table);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.readAll().split('\n').mid(1)) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 10)
                continue;
            const bool toServer = fields[2].endsWith(":0BEA");
            const bool closed = fields[3] == "07"; // TCP_CLOSE
            if (toServer && !closed && ours.contains(QString::fromLatin1(fields[9])))
                ++count;
        }
    }
    return count;
}

// A folder in memory that the server account can use, or the usual data folder.
QString scratchRoot() {
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    return shm.isDir() && shm.isWritable() ? shm.filePath() : ServerFixture::dataDir();
}

int openDescriptors() {
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

} // namespace

class TestRepeatedRuns : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void connectionsAreSeen();
    void manyBackupsAndRestores();

private:
    QString folder;
    QString sourceDb;
};

void TestRepeatedRuns::cleanupTestCase() {
    // QDir("") is the current folder: never remove it when set-up stopped early.
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
}

void TestRepeatedRuns::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    folder = QDir(scratchRoot()).filePath(QStringLiteral("saverestore-faults-repeat"));
    QVERIFY(freshSharedFolder(folder));
    const QString dataHome = folder + QStringLiteral("/data");
    qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    QVERIFY(ServerFixture::makeServerWorkFolder(
        dataHome, QFileInfo(QString::fromStdString(GetWorkFilePath("", "", false))).fileName()));
    sourceDb = folder + QStringLiteral("/source.fdb");
    ServerFixture::createDatabase(sourceDb, 10);
}

// The count below would see a connection left open.
void TestRepeatedRuns::connectionsAreSeen() {
    QCOMPARE(connectionsToServer(), 0);
    {
        ServiceConnection connection({ServerFixture::server().toStdString(),
                                      ServerFixture::user().toStdString(),
                                      ServerFixture::password().toStdString()});
        QCOMPARE(connectionsToServer(), 1);
    }
    QCOMPARE(connectionsToServer(), 0);
}

void TestRepeatedRuns::manyBackupsAndRestores() {
    const QString database = folder + QStringLiteral("/restored.fdb");
    TFormSaveRestore window;
    prepare(window, sourceDb);
    qint64 rssAfterWarmUp = 0;
    int descriptorsAfterWarmUp = 0;
    qint64 threadsAfterWarmUp = 0;
    for (int round = 1; round <= Rounds; ++round) {
        const QString target =
            QDir(folder).filePath(round % 2 ? QStringLiteral("b.gbz") : QStringLiteral("b.gbk"));
        window.ui()->EditBaseName->setText(sourceDb);
        window.ui()->FilenameEditSave->setText(target);
        const Answer saved = click(window, window.ui()->ButtonSave, 30000);
        QVERIFY2(
            saved.text == QStringLiteral("sauvegarde terminée"),
            qPrintable(QStringLiteral("round %1: %2%3").arg(round).arg(saved.text, saved.failure)));
        window.ui()->EditBaseName->setText(database);
        window.ui()->FilenameEditRestore->setText(target);
        const Answer restored = click(window, window.ui()->ButtonRestore, 30000);
        QVERIFY2(
            restored.text == QStringLiteral("restauration terminée"),
            qPrintable(
                QStringLiteral("round %1: %2%3").arg(round).arg(restored.text, restored.failure)));
        if (round == WarmUp) {
            rssAfterWarmUp = statusField("VmRSS:");
            descriptorsAfterWarmUp = openDescriptors();
            threadsAfterWarmUp = statusField("Threads:");
        }
    }
    const qint64 rss = statusField("VmRSS:");
    qInfo("resident memory after %d rounds: %lld kB, after %d: %lld kB; descriptors %d then %d; "
          "threads %lld then %lld",
          WarmUp, rssAfterWarmUp, Rounds, rss, descriptorsAfterWarmUp, openDescriptors(),
          threadsAfterWarmUp, statusField("Threads:"));
    QVERIFY2(rss - rssAfterWarmUp < AllowedGrowthKb,
             qPrintable(QStringLiteral("grew by %1 kB").arg(rss - rssAfterWarmUp)));
    QVERIFY(openDescriptors() <= descriptorsAfterWarmUp);
    QVERIFY(statusField("Threads:") <= threadsAfterWarmUp);
    QCOMPARE(connectionsToServer(), 0);
    QCOMPARE(ServerFixture::clientsDigest(database), ServerFixture::clientsDigest(sourceDb));
}

QTEST_MAIN(TestRepeatedRuns)
#include "tst_repeatedruns.moc"
