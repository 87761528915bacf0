// A restore never loses the database it replaces: the safety copy, its
// restore after a failure, the question for a database that cannot be backed
// up, the undo of the last restore (only from a copy of the same server and
// path, with a question when the database has been used since), and which
// copies are kept.
#include "EnvironmentScope.h"
#include "RecordingObserver.h"
#include "ServerFixture.h"
#include "ServerLogin.h"
#include "TestFiles.h"
#include "exceptions/Exception.h"
#include "workflow/OperationCancelled.h"
#include "workflow/RestoreOperation.h"
#include "workflow/safety/SafetyCopy.h"
#include "workflow/safety/UndoRefused.h"
#include "workflow/workfolder/WorkFile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <unistd.h>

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

QString copiesFolder() {
    return QString::fromStdString(SafetyCopy::folder());
}

// The copies of databases of that file name, oldest first: logical ones, or
// page-level ones where the server sees the working folder.
QStringList copiesOf(const QString& database) {
    const QString name = QFileInfo(database).fileName();
    QStringList copies;
    for (const QString& entry : entries(copiesFolder()))
        if (entry.startsWith(name + QLatin1Char('.')) &&
            (entry.endsWith(QLatin1String(".gbz")) || entry.endsWith(QLatin1String(".nbz"))))
            copies << entry;
    return copies;
}

// The copy a restore just took, from its log.
QString copyTaken(const RecordingObserver& observer) {
    return observer.lines.value(1).section(" : ", 1);
}

// A transaction that changes the rows: the database has been used.
void useDatabase(const QString& database) {
    ServerFixture::isql(database, QStringLiteral("DELETE FROM CLIENTS WHERE ID <= 3;\nCOMMIT;\n"));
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
    void undoOfAnUnusedDatabaseAsksNothing();
    void undoWithoutACopy();
    void undoTakesTheServerAsNamed_data();
    void undoTakesTheServerAsNamed();
    void copiesThatKnowNoServerAreNeverPutBack();
    void undoOfADatabaseUsedSince_data();
    void undoOfADatabaseUsedSince();
    void databaseThatCannotBeBackedUp_data();
    void databaseThatCannotBeBackedUp();
    void aRunOfRestoresKeepsTheOriginal();
    void restoreFromACopyKeepsThatCopy();
    void sizeBound_data();
    void sizeBound();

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
    QDir(QString::fromStdString(SafetyCopy::folder())).removeRecursively();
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
        RestoreOperation::run(restoreOf(file, database), observer);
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
        RestoreOperation::run(restoreOf(backup, database), observer);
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
    RestoreOperation::run(restoreOf(backup, database), restore);
    QCOMPARE(ServerFixture::clientsDigest(database), backupDigest);

    // Reading the rows used the database: the undo asks first.
    RecordingObserver undo;
    undo.answer = true;
    RestoreOperation::undo(restoreOf(QString(), database), undo);
    QCOMPARE(undo.questionsAsked.size(), 1);
    QCOMPARE(ServerFixture::clientsDigest(database), before);
    QVERIFY(isOnline(database));
    QCOMPARE(undo.lines.value(0).section(QLatin1Char(' '), 0, 0), QStringLiteral("Fichier"));
    QVERIFY(undo.lines.value(0).contains(QString::fromStdString(SafetyCopy::folder())));
    QCOMPARE(undo.lines.last(), "Fichier restauré vers " + database);
}

// Nothing has touched the database since the restore: the undo puts the
// copy back without a word.
void TestSafeRestore::undoOfAnUnusedDatabaseAsksNothing() {
    RecordingObserver restore;
    RestoreOperation::run(restoreOf(backup, database), restore);
    RecordingObserver undo;
    RestoreOperation::undo(restoreOf(QString(), database), undo);
    QVERIFY2(undo.questionsAsked.isEmpty(), qPrintable(undo.questionsAsked.join('|')));
    QCOMPARE(ServerFixture::clientsDigest(database), before);
}

void TestSafeRestore::undoWithoutACopy() {
    const QString never = ServerFixture::freshPath(QStringLiteral("saferestore_never.fdb"));
    RecordingObserver observer;
    try {
        RestoreOperation::undo(restoreOf(QString(), never), observer);
        QFAIL("an undo without a copy went through");
    } catch (const Exception& e) {
        QCOMPARE(QString::fromUtf8(e.what()), "Aucune copie de sécurité de " + never +
                                                  " du serveur " + ServerFixture::server() +
                                                  " : il n'y a pas de restauration à annuler");
    }
    QVERIFY(observer.lines.isEmpty());
}

void TestSafeRestore::undoTakesTheServerAsNamed_data() {
    QTest::addColumn<QString>("server");
    QTest::newRow("host in capitals") << "LOCALHOST";
    QTest::newRow("Firebird's own port given") << "localhost/3050";
    QTest::newRow("the loopback's address") << "127.0.0.1";
}

// Names that mean the same server by themselves find the copies of the
// restore made under another of them.
void TestSafeRestore::undoTakesTheServerAsNamed() {
    QFETCH(QString, server);
    if (ServerFixture::firebirdLine() == 4) {
        // The 4.0 server is 127.0.0.1/3052: the same names with its port.
        if (server.contains(QLatin1Char('/')))
            QSKIP("The Firebird 4.0 test server is not on Firebird's own port");
        server = (server == QLatin1String("127.0.0.1") ? QStringLiteral("localhost") : server) +
                 QStringLiteral("/%1").arg(ServerFixture::testServer().port());
    }
    RecordingObserver restore;
    RestoreOperation::run(restoreOf(backup, database), restore);
    RestoreRequest undo = restoreOf(QString(), database);
    undo.login.server = server.toStdString();
    RecordingObserver observer;
    RestoreOperation::undo(undo, observer);
    QCOMPARE(ServerFixture::clientsDigest(database), before);
}

// A copy of the path taken before copies knew their server could be of any
// server: it is never put back, and the undo says where it is.
void TestSafeRestore::copiesThatKnowNoServerAreNeverPutBack() {
    const QString path = ServerFixture::freshPath(QStringLiteral("saferestore_unnoted.fdb"));
    ServerFixture::createDatabase(path, 25);
    const QString rows = ServerFixture::clientsDigest(path);
    // Named as those copies were: the file, the path's FNV-1a in 32 bits, the time.
    quint32 hash = 2166136261u;
    for (const char c : path.toUtf8())
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    const QString unnoted = QDir(copiesFolder())
                                .filePath(QStringLiteral("saferestore_unnoted.fdb.%1.2020-01-01_"
                                                         "000000-000.gbz")
                                              .arg(hash, 8, 16, QLatin1Char('0')));
    QVERIFY(QDir().mkpath(copiesFolder()));
    QProcess zstd;
    zstd.start(QStringLiteral("zstd"), {"-q", "-f", backup, "-o", unnoted});
    QVERIFY(zstd.waitForFinished(60000));
    QCOMPARE(zstd.exitCode(), 0);
    // zstd gives its output the owner and mode of the server's backup: a copy
    // of the program's own is this user's alone.
    QCOMPARE(::chown(QFile::encodeName(unnoted).constData(), ::getuid(), ::getgid()), 0);
    QVERIFY(QFile::setPermissions(unnoted, QFile::ReadOwner | QFile::WriteOwner));

    RecordingObserver observer;
    try {
        RestoreOperation::undo(restoreOf(QString(), path), observer);
        QFAIL("a copy that knows no server was put back");
    } catch (const Exception& e) {
        const QString message = QString::fromUtf8(e.what());
        QVERIFY2(message.startsWith("Aucune copie de sécurité de " + path + " du serveur " +
                                    ServerFixture::server() +
                                    " : il n'y a pas de restauration à annuler (les copies de ce "
                                    "chemin qui sont dans " +
                                    copiesFolder()),
                 e.what());
    }
    QCOMPARE(ServerFixture::clientsDigest(path), rows);
    QVERIFY(QFileInfo::exists(unnoted));
}

void TestSafeRestore::undoOfADatabaseUsedSince_data() {
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("evenIfUsedSince");
    QTest::newRow("non") << false << false;
    QTest::newRow("oui") << true << false;
    QTest::newRow("told beforehand") << false << true;
}

// What was done in the database since its restore would be lost: asked
// first, "non" leaves everything as it was.
void TestSafeRestore::undoOfADatabaseUsedSince() {
    QFETCH(bool, answer);
    QFETCH(bool, evenIfUsedSince);
    RecordingObserver restore;
    RestoreOperation::run(restoreOf(backup, database), restore);
    useDatabase(database);
    const QString used = ServerFixture::clientsDigest(database);
    QVERIFY(used != backupDigest);

    RecordingObserver observer;
    observer.answer = answer;
    const auto undo = [&] {
        RestoreOperation::undo(restoreOf(QString(), database), observer,
                               {.evenIfUsedSince = evenIfUsedSince});
    };
    if (answer || evenIfUsedSince) {
        undo();
        QCOMPARE(ServerFixture::clientsDigest(database), before);
    } else {
        QVERIFY_THROWS_EXCEPTION(UndoRefused, undo());
        QCOMPARE(ServerFixture::clientsDigest(database), used);
        QVERIFY(observer.lines.isEmpty());
    }
    QCOMPARE(observer.questionsAsked.size(), evenIfUsedSince ? 0 : 1);
    if (!evenIfUsedSince) {
        const QString question = observer.questionsAsked[0];
        QVERIFY2(question.startsWith("La base " + database + " du serveur " +
                                     ServerFixture::server() +
                                     " a servi depuis sa dernière restauration (le "),
                 qPrintable(question));
        QVERIFY2(question.endsWith(QStringLiteral(
                     " : ce qui y a été fait depuis sera remplacé par la base d'avant cette "
                     "restauration. L'annuler quand même ?")),
                 qPrintable(question));
    }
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
    const auto run = [&] { RestoreOperation::run(restoreOf(backup, database), observer); };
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

// The same backup restored four times over one path: the copy of the
// database from before the first restore stays, beside one copy of what the
// restores wrote, and the undo gives the first back; a second undo the
// restored rows again.
void TestSafeRestore::aRunOfRestoresKeepsTheOriginal() {
    QStringList taken;
    for (int run = 1; run <= 4; ++run) {
        RecordingObserver observer;
        RestoreOperation::run(restoreOf(backup, database), observer);
        QVERIFY2(QFileInfo::exists(copyTaken(observer)), qPrintable(observer.lines.join('|')));
        taken << QFileInfo(copyTaken(observer)).fileName();
        if (run > 2)
            QVERIFY2(observer.lines.contains(
                         QStringLiteral("Copie de sécurité précédente supprimée, la base n'ayant "
                                        "pas servi depuis sa dernière restauration : ") +
                         QDir(copiesFolder()).filePath(taken[run - 2])),
                     qPrintable(observer.lines.join('|')));
    }
    QStringList kept = copiesOf(database);
    kept.removeIf([&](const QString& copy) { return !taken.contains(copy); });
    QCOMPARE(kept, QStringList({taken.first(), taken.last()}));

    RecordingObserver undo;
    RestoreOperation::undo(restoreOf(QString(), database), undo);
    QVERIFY(undo.lines.value(0).contains(taken.first()));
    QCOMPARE(ServerFixture::clientsDigest(database), before);
    RecordingObserver again;
    again.answer = true;
    RestoreOperation::undo(restoreOf(QString(), database), again);
    QCOMPARE(ServerFixture::clientsDigest(database), backupDigest);
}

// The copy a restore reads stays, whatever else goes: restored from the
// oldest copy after a run of restores, then from it once more (the new copy
// then holds what that one holds).
void TestSafeRestore::restoreFromACopyKeepsThatCopy() {
    for (int run = 1; run <= 3; ++run) {
        RecordingObserver observer;
        RestoreOperation::run(restoreOf(backup, database), observer);
    }
    const QString oldest = QDir(copiesFolder()).filePath(copiesOf(database).value(0));
    for (int run = 1; run <= 2; ++run) {
        RecordingObserver observer;
        RestoreOperation::run(restoreOf(oldest, database), observer);
        QVERIFY2(QFileInfo::exists(oldest), qPrintable(observer.lines.join('|')));
    }
    QCOMPARE(ServerFixture::clientsDigest(database), before);
}

void TestSafeRestore::sizeBound_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("pruned");
    QTest::addColumn<QString>("line");
    QTest::newRow("bound reached") << "0" << true << "";
    QTest::newRow("bound far off") << "100000" << false << "";
    QTest::newRow("no bound") << "" << false << "";
    QTest::newRow("setting unreadable")
        << "10 Go" << false
        << "Réglage ReplacedMaxMB illisible (\"10 Go\") : le dossier @ n'a pas de limite de taille";
}

// The folder's size bound, from the machine's settings: beyond it the oldest
// copies of other databases go first, each said in the log, and each
// database keeps the copy its undo would put back.
void TestSafeRestore::sizeBound() {
    QFETCH(QString, setting);
    QFETCH(bool, pruned);
    QFETCH(QString, line);
    QDir(copiesFolder()).removeRecursively();
    // Another database with two copies of its own: the one from before its
    // first restore, and the one its undo puts back.
    const QString other = ServerFixture::freshPath(QStringLiteral("saferestore_other.fdb"));
    QStringList otherCopies;
    QStringList otherRows;
    for (int rows : {30, 20}) {
        ServerFixture::createDatabase(other, rows);
        otherRows << ServerFixture::clientsDigest(other);
        RecordingObserver observer;
        RestoreOperation::run(restoreOf(backup, other), observer);
        otherCopies << copyTaken(observer);
    }

    const QString sysconf = QDir(filesDir).filePath(QStringLiteral("sysconf"));
    QVERIFY(freshSharedFolder(sysconf));
    writeChecked(sysconf + QStringLiteral("/software/tst_saferestore.ini"),
                 "[General]\nReplacedMaxMB=" + setting.toUtf8() + "\n");
    EnvironmentScope environment;
    environment.set("SAVERESTORE_SYSCONFDIR", sysconf);
    RecordingObserver observer;
    RestoreOperation::run(restoreOf(backup, database), observer);
    const QString taken = copyTaken(observer);

    const QString prunedLine = "Copie de sécurité supprimée pour que le dossier " + copiesFolder() +
                               " reste sous " + setting +
                               " Mo (réglage ReplacedMaxMB) : " + otherCopies[0];
    QCOMPARE(observer.lines.contains(prunedLine), pruned);
    QCOMPARE(QFileInfo::exists(otherCopies[0]), !pruned);
    QVERIFY(QFileInfo::exists(otherCopies[1]));
    QVERIFY(QFileInfo::exists(taken));
    if (!line.isEmpty())
        QVERIFY2(observer.lines.contains(line.replace('@', copiesFolder())),
                 qPrintable(observer.lines.join('|')));
    // The copies that stay are those the undos put back.
    RecordingObserver undoOther;
    RestoreOperation::undo(restoreOf(QString(), other), undoOther);
    QCOMPARE(ServerFixture::clientsDigest(other), otherRows[1]);
    RecordingObserver undo;
    RestoreOperation::undo(restoreOf(QString(), database), undo);
    QCOMPARE(ServerFixture::clientsDigest(database), before);
}

QTEST_GUILESS_MAIN(TestSafeRestore)
#include "tst_saferestore.moc"
