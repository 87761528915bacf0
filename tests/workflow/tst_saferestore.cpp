// A restore never loses the database it replaces: the safety copy, its
// restore after a failure, the question for a database that cannot be backed
// up, the undo of the last restore, and how many copies are kept.
#include "Exception.h"
#include "OperationCancelled.h"
#include "RecordingObserver.h"
#include "RestoreOperation.h"
#include "SafetyCopy.h"
#include "ServerFixture.h"
#include "ServerLogin.h"
#include "TestFiles.h"
#include "WorkFile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

using namespace TestFiles;

namespace {

// At times the server drops the service's connection when gbak stops at the
// unexpected end of a backup file, instead of ending its output: the
// operation fails all the same, with the connection's text.
bool endedByServer(const QString& message) {
    return message.contains(QStringLiteral("Error reading data from the connection"));
}

RestoreRequest restoreOf(const QString& source, const QString& database) {
    return {serverLogin(), source.toStdString(), database.toStdString(), false};
}

// Online: not shut down by an unfinished restore.
bool isOnline(const QString& database) {
    return ServerFixture::isql(database,
                               QStringLiteral("SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE;\n"))
        .trimmed()
        .endsWith(QLatin1Char('0'));
}

QStringList copiesOf(const QString& database) {
    const QString name = QFileInfo(database).fileName();
    QStringList copies;
    for (const QString& entry : entries(QString::fromStdString(SafetyCopy::Folder())))
        if (entry.startsWith(name + QLatin1Char('.')))
            copies << entry;
    return copies;
}

} // namespace

class TestSafeRestore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void failedRestorePutsTheDatabaseBack_data();
    void failedRestorePutsTheDatabaseBack();
    void databaseInUseIsLeftAsItIs();
    void undoGivesTheOldRowsBack();
    void undoWithoutACopy();
    void databaseThatCannotBeBackedUp_data();
    void databaseThatCannotBeBackedUp();
    void threeCopiesKept();

private:
    QString filesDir;
    QString backup;
    QString backupDigest;
    QString database;
    QString before;
};

void TestSafeRestore::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    ServerFixture::useServerWritableDataHome(QStringLiteral("saferestore-data"));
    QDir(QString::fromStdString(SafetyCopy::Folder())).removeRecursively();
    filesDir = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("saferestore-files"));
    QVERIFY(freshSharedFolder(filesDir));
    const QString source = ServerFixture::freshPath(QStringLiteral("saferestore_source.fdb"));
    ServerFixture::createDatabase(source, 300);
    backupDigest = ServerFixture::clientsDigest(source);
    backup = QDir(filesDir).filePath(QStringLiteral("source.gbk"));
    ServerFixture::gbakBackup(source, backup);
}

// A database of known rows, other than the backup's, at the same path each time.
void TestSafeRestore::init() {
    database = ServerFixture::freshPath(QStringLiteral("saferestore_live.fdb"));
    ServerFixture::createDatabase(database, 40);
    before = ServerFixture::clientsDigest(database);
    QFile::remove(QString::fromStdString(WorkFile::path()));
}

void TestSafeRestore::failedRestorePutsTheDatabaseBack_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("why");
    const QByteArray gbk = contentOf(backup);
    QTest::newRow("text file named .gbk")
        << QByteArray("Ceci n'est pas une sauvegarde.\n").repeated(500)
        << "expected backup description record";
    QTest::newRow("empty .gbk") << QByteArray() << "expected backup description record";
    QTest::newRow(".gbk cut in half") << gbk.left(gbk.size() / 2) << "n'est pas allée à son terme";
}

void TestSafeRestore::failedRestorePutsTheDatabaseBack() {
    QFETCH(QByteArray, content);
    QFETCH(QString, why);
    const QString file = QDir(filesDir).filePath(QStringLiteral("bad.gbk"));
    QVERIFY(writeFile(file, content));

    RecordingObserver observer;
    try {
        RestoreOperation::Run(restoreOf(file, database), observer);
        QFAIL("a bad backup was restored");
    } catch (const Exception& e) {
        const QString message = QString::fromUtf8(e.what());
        QVERIFY2(message.contains(why) || endedByServer(message), e.what());
        QVERIFY2(message.endsWith(QStringLiteral(". La base précédente a été remise en place")),
                 e.what());
    }
    QCOMPARE(ServerFixture::clientsDigest(database), before);
    QVERIFY(isOnline(database));
    QCOMPARE(observer.lines.value(1).section(" : ", 0, 0), "Copie de sécurité de " + database);
    QVERIFY(observer.questionsAsked.isEmpty());
}

// The server refuses to replace a database another connection has open,
// before it removes anything: the database stays as it was and is not
// restored over from its copy (writes made since the copy would be lost).
void TestSafeRestore::databaseInUseIsLeftAsItIs() {
    QProcess other;
    other.start(QStringLiteral("isql-fb"),
                {"-q", "-user", ServerFixture::user(), "-password", ServerFixture::password(),
                 ServerFixture::server() + ':' + database});
    QVERIFY(other.waitForStarted());
    // Its attachment and the one that counts them.
    const auto attachments = [&] {
        return ServerFixture::isql(database,
                                   QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS "
                                                  "WHERE MON$REMOTE_PROTOCOL IS NOT NULL;\n"))
            .trimmed()
            .section(QLatin1Char('\n'), -1)
            .trimmed()
            .toInt();
    };
    QTRY_VERIFY_WITH_TIMEOUT(attachments() >= 2, 10000);

    RecordingObserver observer;
    try {
        RestoreOperation::Run(restoreOf(backup, database), observer);
        QFAIL("a database in use was replaced");
    } catch (const Exception& e) {
        QVERIFY2(QString::fromUtf8(e.what()).endsWith(
                     QStringLiteral(". La base existante n'a pas été remplacée")),
                 e.what());
    }
    other.write("QUIT;\n");
    other.closeWriteChannel();
    QVERIFY(other.waitForFinished(10000));
    QCOMPARE(ServerFixture::clientsDigest(database), before);
    // Only the copy's backup and the refused restore: no restore of the copy.
    QVERIFY2(!observer.lines.contains("Fichier restauré vers " + database),
             qPrintable(observer.lines.join('|')));
}

void TestSafeRestore::undoGivesTheOldRowsBack() {
    RecordingObserver restore;
    RestoreOperation::Run(restoreOf(backup, database), restore);
    QCOMPARE(ServerFixture::clientsDigest(database), backupDigest);

    RecordingObserver undo;
    RestoreOperation::Undo(restoreOf(QString(), database), undo);
    QCOMPARE(ServerFixture::clientsDigest(database), before);
    QVERIFY(isOnline(database));
    QCOMPARE(undo.lines.value(0).section(QLatin1Char(' '), 0, 0), QStringLiteral("Fichier"));
    QVERIFY(undo.lines.value(0).contains(QString::fromStdString(SafetyCopy::Folder())));
    QCOMPARE(undo.lines.last(), "Fichier restauré vers " + database);
}

void TestSafeRestore::undoWithoutACopy() {
    const QString never = ServerFixture::freshPath(QStringLiteral("saferestore_never.fdb"));
    RecordingObserver observer;
    try {
        RestoreOperation::Undo(restoreOf(QString(), never), observer);
        QFAIL("an undo without a copy went through");
    } catch (const Exception& e) {
        QCOMPARE(QString::fromUtf8(e.what()), "Aucune copie de sécurité de " + never +
                                                  " : il n'y a pas de restauration à annuler");
    }
    QVERIFY(observer.lines.isEmpty());
}

void TestSafeRestore::databaseThatCannotBeBackedUp_data() {
    QTest::addColumn<bool>("answer");
    QTest::newRow("non") << false;
    QTest::newRow("oui") << true;
}

// A file the server cannot read as a database stands for a damaged one.
void TestSafeRestore::databaseThatCannotBeBackedUp() {
    QFETCH(bool, answer);
    const QByteArray damaged = QByteArray("not a database page ").repeated(4000);
    QVERIFY(writeFile(database, damaged));
    QFile::setPermissions(database, Everyone);

    RecordingObserver observer;
    observer.answer = answer;
    const auto run = [&] { RestoreOperation::Run(restoreOf(backup, database), observer); };
    if (answer)
        run();
    else
        QVERIFY_THROWS_EXCEPTION(OperationCancelled, run());
    QCOMPARE(observer.questionsAsked.size(), 1);
    QVERIFY2(
        observer.questionsAsked[0].startsWith("La base existante ne peut pas être sauvegardée : "),
        qPrintable(observer.questionsAsked[0]));
    QVERIFY(observer.questionsAsked[0].endsWith(". La remplacer quand même ?"));
    if (answer)
        QCOMPARE(ServerFixture::clientsDigest(database), backupDigest);
    else
        QCOMPARE(contentOf(database), damaged);
}

void TestSafeRestore::threeCopiesKept() {
    QStringList seen;
    for (int run = 1; run <= 4; ++run) {
        RecordingObserver observer;
        RestoreOperation::Run(restoreOf(backup, database), observer);
        const QString copy = observer.lines.value(1).section(" : ", 1);
        QVERIFY2(QFileInfo::exists(copy), qPrintable(observer.lines.join('|')));
        seen << QFileInfo(copy).fileName();
    }
    QCOMPARE(copiesOf(database), seen.mid(1));
}

QTEST_GUILESS_MAIN(TestSafeRestore)
#include "tst_saferestore.moc"
