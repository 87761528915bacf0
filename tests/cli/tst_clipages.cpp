// Page-level backups from the command line against the real server: chains
// of levels that restore to the rows of each point, --incremental and
// --keep by chains, a broken chain or a level the server could not build
// refused before anything is touched, a damaged page caught by the
// verification, a server that cannot see the working folder told why; the
// server answers after every failure.
#include "CliRun.h"
#include "RecordingObserver.h"
#include "RemoteServer.h"
#include "ServerFixture.h"
#include "ServerLogin.h"
#include "TestFiles.h"
#include "exceptions/Exception.h"
#include "firebird/ServerAnswer.h"
#include "workflow/RestoreOperation.h"
#include "workflow/storage/FilteredStorage.h"
#include "workflow/storage/LocalStorage.h"
#include "workflow/storage/NbzFormat.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include <zstd.h>

using namespace TestFiles;

namespace {

void waitForTheNextSecond() {
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    while (QDateTime::currentSecsSinceEpoch() <= second)
        QThread::msleep(20);
}

void update(const QString& database, int from, int to) {
    ServerFixture::isql(database, QStringLiteral("UPDATE CLIENTS SET AMOUNT = AMOUNT + 1 WHERE ID "
                                                 "BETWEEN %1 AND %2; COMMIT;")
                                      .arg(from)
                                      .arg(to));
}

// Puts `plain` in the place of the backup in the .nbz at `path`, its facts
// kept.
bool forge(const QString& path, const QByteArray& plain) {
    const auto facts = NbzFormat::factsOf(path.toStdString());
    if (!facts)
        return false;
    QByteArray packed(static_cast<qsizetype>(ZSTD_compressBound(plain.size())), '\0');
    packed.resize(static_cast<qsizetype>(
        ZSTD_compress(packed.data(), packed.size(), plain.constData(), plain.size(), 1)));
    const std::vector<char> frame = NbzFormat::factsFrame(*facts);
    return writeFile(path, packed + QByteArray(frame.data(), static_cast<qsizetype>(frame.size())));
}

QStringList nbzIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.nbz")}, QDir::Files, QDir::Name);
}

} // namespace

class TestCliPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void chainRestoresEachPoint();
    void failedRestorePutsTheDatabaseBack();
    void keepKeepsWholeChains();
    void refusedBeforeAnythingIsTouched_data();
    void refusedBeforeAnythingIsTouched();
    void levelNeverReplacesItsChain_data();
    void levelNeverReplacesItsChain();
    void damagedPageFailsTheVerification();
    void noRestoreWithoutIndexes();
    void serverWithoutTheWorkingFolder();

private:
    // Runs the program against the test server; its report when it fails.
    std::unique_ptr<CliRun> run(const QStringList& arguments) const;
    QString restoredDigest(const QString& backup) const;
    QString freshFolder(const QString& name) const;

    QString filesDir;
    QString sourceDb;
};

void TestCliPages::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    QVERIFY(!CliRun::freshWorkFolder(QStringLiteral("cli-pages")).isEmpty());
    filesDir = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("cli-pages-files"));
    QVERIFY(freshSharedFolder(filesDir));
    sourceDb = ServerFixture::freshPath(QStringLiteral("pages_cli_source.fdb"));
    ServerFixture::createDatabase(sourceDb, 3000);
}

std::unique_ptr<CliRun> TestCliPages::run(const QStringList& arguments) const {
    auto cli =
        std::make_unique<CliRun>(arguments + QStringList{"--server", ServerFixture::server()});
    cli->finish();
    return cli;
}

QString TestCliPages::restoredDigest(const QString& backup) const {
    const QString database = ServerFixture::freshPath(QStringLiteral("pages_cli_restored.fdb"));
    const auto restore = run({"restore", "--input", backup, "--database", database});
    if (restore->status() != 0)
        return restore->report();
    return ServerFixture::clientsDigest(database);
}

QString TestCliPages::freshFolder(const QString& name) const {
    const QString folder = QDir(filesDir).filePath(name);
    freshSharedFolder(folder);
    return folder;
}

// --incremental: a level 0, then levels 1 and 2 after changes; each file
// restores (with the chain before it) to the rows at its time, over a
// database that is there as into a new one.
void TestCliPages::chainRestoresEachPoint() {
    const QString folder = freshFolder(QStringLiteral("chain"));
    const QString pattern = QDir(folder).filePath(QStringLiteral("{database}_{date}.nbz"));
    QStringList digests;
    QStringList files;
    for (int level = 0; level < 3; ++level) {
        if (level > 0)
            update(sourceDb, level * 500, level * 500 + 29);
        digests << ServerFixture::clientsDigest(sourceDb);
        waitForTheNextSecond();
        const auto backup =
            run({"backup", "--database", sourceDb, "--output", pattern, "--incremental", "--json"});
        QVERIFY2(backup->status() == 0, qPrintable(backup->report()));
        QVERIFY2(backup->out().contains(QStringLiteral("niveau %1").arg(level)),
                 qPrintable(backup->report()));
        files << backup->json()["file"].toString();
    }
    QCOMPARE(nbzIn(folder).size(), 3);
    // The level 1 after 30 rows changed holds a few pages, the level 0 all.
    QVERIFY(QFileInfo(files[1]).size() * 5 < QFileInfo(files[0]).size());
    for (int i = 0; i < 3; ++i)
        QCOMPARE(restoredDigest(files[i]), digests[i]);

    // Over a database that is there: its safety copy first, a page-level
    // one where the server sees the working folder, which undo puts back.
    const QString existing = ServerFixture::freshPath(QStringLiteral("pages_cli_existing.fdb"));
    ServerFixture::createDatabase(existing, 10);
    const QString existingDigest = ServerFixture::clientsDigest(existing);
    const auto restore = run({"restore", "--input", files[2], "--database", existing});
    QVERIFY2(restore->status() == 0, qPrintable(restore->report()));
    const QRegularExpression copyLine(QStringLiteral("Copie de sécurité de .* : .*\\.nbz\n"));
    QVERIFY2(restore->out().contains(copyLine), qPrintable(restore->report()));
    QCOMPARE(ServerFixture::clientsDigest(existing), digests[2]);
    // Reading the rows used it since: --force.
    const auto undo = run({"undo", "--database", existing, "--force"});
    QVERIFY2(undo->status() == 0, qPrintable(undo->report()));
    QCOMPARE(ServerFixture::clientsDigest(existing), existingDigest);
}

// A level cut short after its header, in a chain that links: the server's
// restore fails half way, over the database already dropped; the database
// that was there is put back from its page-level copy.
void TestCliPages::failedRestorePutsTheDatabaseBack() {
    const QString folder = freshFolder(QStringLiteral("failed"));
    const QString database = ServerFixture::freshPath(QStringLiteral("pages_cli_failed.fdb"));
    ServerFixture::createDatabase(database, 300);
    const QString level0 = QDir(folder).filePath(QStringLiteral("l0.nbz"));
    const QString level1 = QDir(folder).filePath(QStringLiteral("l1.nbz"));
    for (const auto& [target, level] : {std::pair{level0, "0"}, std::pair{level1, "1"}}) {
        const auto backup =
            run({"backup", "--database", database, "--output", target, "--level", level});
        QVERIFY2(backup->status() == 0, qPrintable(backup->report()));
    }
    // The level 1's facts after the start of its file only.
    const auto source =
        FilteredStorage(std::make_unique<LocalStorage>()).open(level1.toStdString());
    source->start({});
    QByteArray cut(6000, '\0');
    QCOMPARE(source->read(cut.data(), cut.size(), {}), std::size_t(6000));
    QVERIFY(forge(level1, cut));

    update(database, 1, 300);
    const QString digest = ServerFixture::clientsDigest(database);
    const auto restore = run({"restore", "--input", level1, "--database", database});
    QCOMPARE(restore->status(), 1);
    QVERIFY2(restore->err().contains(QStringLiteral("La base précédente a été remise en place")),
             qPrintable(restore->report()));
    QVERIFY(ServerAnswer::answers(serverLogin()));
    QCOMPARE(ServerFixture::clientsDigest(database), digest);
}

// --keep 1 with --incremental up to level 1: a new level 0 starts a second
// chain, and the first goes whole; the chain written to stays whole, its
// level 0 included, however old.
void TestCliPages::keepKeepsWholeChains() {
    const QString database = ServerFixture::freshPath(QStringLiteral("pages_cli_keep.fdb"));
    ServerFixture::createDatabase(database, 200);
    const QString folder = freshFolder(QStringLiteral("keep"));
    const QString pattern = QDir(folder).filePath(QStringLiteral("{database}_{date}.nbz"));
    const QStringList incremental{"backup",        "--database",  database, "--output", pattern,
                                  "--incremental", "--max-level", "1",      "--keep",   "1",
                                  "--json"};
    QStringList made;
    for (const QStringList& arguments :
         {incremental, incremental,
          QStringList{"backup", "--database", database, "--output", pattern, "--level", "0",
                      "--keep", "1", "--json"},
          incremental, incremental}) {
        update(database, 1, 5);
        waitForTheNextSecond();
        const auto backup = run(arguments);
        QVERIFY2(backup->status() == 0, qPrintable(backup->report()));
        made << QFileInfo(backup->json()["file"].toString()).fileName();
    }
    // Levels 0, 1, then 0, 1 and 1 again (past --max-level 1) on the second level 0.
    QCOMPARE(nbzIn(folder), made.mid(2));
    QCOMPARE(restoredDigest(QDir(folder).filePath(made.last())),
             ServerFixture::clientsDigest(database));
}

void TestCliPages::refusedBeforeAnythingIsTouched_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("words");
    QTest::newRow("a chain without its middle level") << "middle missing"
                                                      << "La sauvegarde de niveau 1 (";
    QTest::newRow("a level whose file is not what its facts say")
        << "forged"
        << "ne contient pas la sauvegarde de niveau 1";
    QTest::newRow("a level the database's history cannot give")
        << "level too high"
        << "Une sauvegarde de niveau 2 repose sur une de niveau 1";
    QTest::newRow("a level whose previous level is not in the folder")
        << "previous elsewhere"
        << "n'est pas dans le dossier de";
}

// The server is asked nothing it would fail on: the database is as it
// was, no safety copy is taken, and the server answers.
void TestCliPages::refusedBeforeAnythingIsTouched() {
    QFETCH(QString, how);
    QFETCH(QString, words);
    const QString database = ServerFixture::freshPath(QStringLiteral("pages_cli_refused.fdb"));
    ServerFixture::createDatabase(database, 100);
    const QString folder = freshFolder(QStringLiteral("refused"));
    const auto backUp = [&](const QString& name, const QString& level) {
        return run({"backup", "--database", database, "--output", QDir(folder).filePath(name),
                    "--level", level});
    };
    std::unique_ptr<CliRun> refused;
    // The backup refused is not written.
    QString notWritten;
    if (how == "middle missing") {
        QCOMPARE(backUp("l0.nbz", "0")->status(), 0);
        QCOMPARE(backUp("l1.nbz", "1")->status(), 0);
        QCOMPARE(backUp("l2.nbz", "2")->status(), 0);
        QVERIFY(QFile::remove(QDir(folder).filePath("l1.nbz")));
        update(database, 1, 100);
        refused =
            run({"restore", "--input", QDir(folder).filePath("l2.nbz"), "--database", database});
    } else if (how == "forged") {
        QCOMPARE(backUp("l0.nbz", "0")->status(), 0);
        QCOMPARE(backUp("l1.nbz", "1")->status(), 0);
        QVERIFY(forge(QDir(folder).filePath("l1.nbz"), QByteArray(100000, 'x')));
        update(database, 1, 100);
        refused =
            run({"restore", "--input", QDir(folder).filePath("l1.nbz"), "--database", database});
    } else if (how == "level too high") {
        QCOMPARE(backUp("l0.nbz", "0")->status(), 0);
        refused = backUp("l2.nbz", "2");
        notWritten = QDir(folder).filePath("l2.nbz");
    } else {
        QCOMPARE(backUp("l0.nbz", "0")->status(), 0);
        QVERIFY(QFile::rename(QDir(folder).filePath("l0.nbz"), filesDir + "/elsewhere.nbz"));
        refused = backUp("l1.nbz", "1");
        notWritten = QDir(folder).filePath("l1.nbz");
    }
    const QString digest = ServerFixture::clientsDigest(database);
    QCOMPARE(refused->status(), 1);
    QVERIFY2(refused->err().contains(words), qPrintable(refused->report()));
    QVERIFY2(!refused->out().contains(QStringLiteral("Copie de sécurité")),
             qPrintable(refused->report()));
    QVERIFY(ServerAnswer::answers(serverLogin()));
    QCOMPARE(ServerFixture::clientsDigest(database), digest);
    QVERIFY(notWritten.isEmpty() || !QFile::exists(notWritten));
}

void TestCliPages::levelNeverReplacesItsChain_data() {
    QTest::addColumn<QStringList>("firstRun");
    QTest::addColumn<QStringList>("secondRun");
    // Whether the second run may replace the file.
    QTest::addColumn<bool>("replaces");
    QTest::newRow("--incremental twice to one name")
        << QStringList{"--incremental"} << QStringList{"--incremental"} << false;
    QTest::newRow("level 0 then level 1 to one name")
        << QStringList{"--level", "0"} << QStringList{"--level", "1"} << false;
    // A level 1 each night over the last one, on a level 0 of its own name.
    QTest::newRow("a level 1 over the level 1 before it")
        << QStringList{"--level", "1"} << QStringList{"--level", "1"} << true;
}

// A nightly job with a fixed name: the level that needs the file is refused
// before anything is written, the file it needs stays and restores.
void TestCliPages::levelNeverReplacesItsChain() {
    QFETCH(QStringList, firstRun);
    QFETCH(QStringList, secondRun);
    QFETCH(bool, replaces);
    const QString database = ServerFixture::freshPath(QStringLiteral("pages_cli_onename.fdb"));
    ServerFixture::createDatabase(database, 200);
    const QString folder = freshFolder(QStringLiteral("one-name"));
    const QString file = QDir(folder).filePath(QStringLiteral("one.nbz"));
    const auto backUp = [&](const QString& output, const QStringList& how) {
        return run(QStringList{"backup", "--database", database, "--output", output} + how);
    };
    if (replaces)
        QCOMPARE(
            backUp(QDir(folder).filePath(QStringLiteral("base.nbz")), {"--level", "0"})->status(),
            0);
    const auto first = backUp(file, firstRun);
    QCOMPARE(first->status(), 0);
    const QString firstDigest = ServerFixture::clientsDigest(database);
    const QByteArray firstBytes = contentOf(file);
    update(database, 1, 50);

    const auto second = backUp(file, secondRun);
    if (replaces) {
        QVERIFY2(second->status() == 0, qPrintable(second->report()));
        QVERIFY(contentOf(file) != firstBytes);
        QCOMPARE(restoredDigest(file), ServerFixture::clientsDigest(database));
        return;
    }
    QCOMPARE(second->status(), 1);
    QVERIFY2(second->err().contains(
                 "est la sauvegarde de niveau 0 sur laquelle repose le niveau 1 à faire : une "
                 "sauvegarde page par page ne remplace jamais un fichier de sa propre chaîne, "
                 "rien n'a été fait. Donnez un fichier à chaque niveau, par exemple avec {date} "
                 "dans le nom"),
             qPrintable(second->report()));
    QCOMPARE(contentOf(file), firstBytes);
    QCOMPARE(nbzIn(folder), QStringList{"one.nbz"});
    QCOMPARE(restoredDigest(file), firstDigest);
}

// Pages of the database overwritten on disk: the backup copies them as they
// are, its verification restores the chain and the server's validation
// finds them; the backup keeps the name that says so.
void TestCliPages::damagedPageFailsTheVerification() {
    const QString database = ServerFixture::freshPath(QStringLiteral("pages_cli_damaged.fdb"));
    ServerFixture::createDatabase(database, 3000);
    const QString folder = freshFolder(QStringLiteral("damaged"));
    const QString target = QDir(folder).filePath(QStringLiteral("damaged.nbz"));
    const auto sound = run({"backup", "--database", database, "--output", target, "--verify"});
    QVERIFY2(sound->status() == 0, qPrintable(sound->report()));
    QVERIFY2(sound->out().contains("validation du serveur sans erreur"),
             qPrintable(sound->report()));
    QVERIFY(QFile::remove(target));

    {
        QFile file(ServerFixture::testServer().hostPath(database));
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 pageSize = 4096;
        for (qint64 page = file.size() / pageSize / 2; page < file.size() / pageSize; page += 5) {
            QVERIFY(file.seek(page * pageSize + 64));
            file.write(QByteArray(static_cast<int>(pageSize / 2), '\xab'));
        }
    }
    const auto damaged = run({"backup", "--database", database, "--output", target, "--verify"});
    QVERIFY2(damaged->status() == 3, qPrintable(damaged->report()));
    QVERIFY2(damaged->err().contains("la validation du serveur trouve des erreurs"),
             qPrintable(damaged->report()));
    QVERIFY(!QFile::exists(target));
    QVERIFY(QFile::exists(target + ".echec-verification"));
    QVERIFY(ServerAnswer::answers(serverLogin()));
}

// The server's restore copies pages, indexes included: a restore without
// indexes of a .nbz is refused before anything starts.
void TestCliPages::noRestoreWithoutIndexes() {
    RecordingObserver observer;
    try {
        RestoreOperation::run({.login = serverLogin(),
                               .source = (filesDir + "/any.nbz").toStdString(),
                               .database = sourceDb.toStdString(),
                               .noIndex = true},
                              observer);
        QFAIL("a restore without indexes of a .nbz ran");
    } catch (const Exception& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains("sans index ne s'applique qu'aux .gbz"),
                 e.what());
    }
}

// A server that does not see the working folder cannot write the file: the
// user reads why and what to do instead.
void TestCliPages::serverWithoutTheWorkingFolder() {
    const TestServer remote = RemoteServer::server();
    const QString reason = ServerFixture::unavailableReason(remote);
    QVERIFY2(reason.isEmpty(), qPrintable(reason));
    const QString database = ServerFixture::freshPath(QStringLiteral("pages_remote.fdb"), remote);
    ServerFixture::createDatabase(database, 10, remote);
    QProcessEnvironment environment = CliRun::environment();
    environment.insert(QStringLiteral("ISC_PASSWORD"), remote.password);
    CliRun backup({"backup", "--database", database, "--output",
                   QDir(freshFolder(QStringLiteral("remote"))).filePath("r.nbz"), "--server",
                   remote.server},
                  environment);
    QVERIFY(backup.finish());
    QCOMPARE(backup.status(), 1);
    QVERIFY2(backup.err().contains("Les sauvegardes page par page demandent un dossier partagé"),
             qPrintable(backup.report()));
    QVERIFY2(backup.err().contains("sauvegarde logique (.gbz)"), qPrintable(backup.report()));
}

QTEST_GUILESS_MAIN(TestCliPages)
#include "tst_clipages.moc"
