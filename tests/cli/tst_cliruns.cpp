// The program `saverestore` run with a subcommand, as a process without a
// display, against the real server: the rotation of a backup pattern, every
// exit status, the password kept out of sight, the JSON summary, the working
// file held by another operation, a working folder that another user may
// change.
#include "CliRun.h"
#include "ServerFixture.h"
#include "TestFiles.h"
#include "TestProcess.h"
#include "dialogs/PasswordHash.h"
#include "workflow/workfolder/WorkFileLock.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QThread>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestFiles;

namespace {

// The accented letter is deliberate test material: the hash in the settings and the secret file
// both take the UTF-8 bytes, so the program has to compare them in that encoding.
const QString MasterCode = QStringLiteral("code-maître-de-test");

// Removes what a former run left, so the file is created anew, and sets the rights last. The
// newline ends the secret as a text editor would; the runs that succeed with these files show that
// it is not taken as part of the secret.
bool writeSecret(const QString& path, const QByteArray& secret, QFileDevice::Permissions rights) {
    QFile::remove(path);
    return writeFile(path, secret + '\n') && QFile::setPermissions(path, rights);
}

const QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// "Another user" of the tests, which run as root.
const QString Stranger = QStringLiteral("nobody");

// Falls back to a fixed number when the system has no entry of that name, as getpwnam then returns
// null.
uid_t strangerId() {
    const passwd* const entry = ::getpwnam("nobody");
    return entry ? entry->pw_uid : 65534;
}

// lchown acts on a link itself and not on what it points to, and a group of -1 leaves the group as
// it is. Giving a file away needs root's rights, so without them this returns false and the
// calling test fails.
bool giveToStranger(const QString& path) {
    return ::lchown(QFile::encodeName(path).constData(), strangerId(), static_cast<gid_t>(-1)) == 0;
}

// The backup names are made to the second: the next run starts in a later one.
void waitForTheNextSecond(qint64 second) {
    // Strictly later is needed: with 100 given, it returns once the clock shows 101. With 0 it
    // returns at once.
    while (QDateTime::currentSecsSinceEpoch() <= second)
        QThread::msleep(20);
}

} // namespace

// initTestCase builds one source database, its backup and its digest, which the tests read and do
// not change; tests that need to alter a database create their own. The runs share one working
// folder, so a test that spoils it must make it fresh again before the next. Expected rows are
// compared by digest, and tables of arguments use markers that filled() turns into paths.
class TestCliRuns : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rotationKeepsTheNewest();
    void exitStatus_data();
    void exitStatus();
    void passwordInNoOutput_data();
    void passwordInNoOutput();
    void verifiedBackup();
    void workingFileHeld_data();
    void workingFileHeld();
    void undoOfADatabaseUsedSince();
    void workFolderOthersMayChange_data();
    void workFolderOthersMayChange();
    void undoRefusesForgedCopy();

private:
    // Changes the working folder as the row of workFolderOthersMayChange says.
    void tamper(const QString& how);
    QProcessEnvironment environment(bool withPassword = true) const;
    QString freshFolder(const QString& name) const;
    QString restoredDigest(const QString& backup);
    QString filled(QString argument) const;
    QStringList filled(QStringList arguments) const;

    QString filesDir;
    // The working file inside workFolder; tests lock it and look for its name in the program's
    // messages, so it has to match the name the program uses.
    QString workPath;
    QString workFolder;
    QString sourceDb;
    // Digest of the source rows, taken before any run, against which restored databases are
    // compared.
    QString sourceDigest;
    // Made by the fixture and not by the program, so the restore tests do not depend on the
    // program's own backup working.
    QString sourceBackup;
    // Given to the program as SAVERESTORE_SYSCONFDIR, so the master code of the tests applies and
    // not one set on the machine.
    QString sysconfDir;
    QString configHome;
};

void TestCliRuns::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    // An empty result means the folder could not be prepared, and the paths built from it below
    // would then be meaningless.
    workFolder = CliRun::freshWorkFolder(QStringLiteral("cli-runs"));
    QVERIFY(!workFolder.isEmpty());
    workPath = QDir(workFolder).filePath(QStringLiteral("_temp.gbk"));
    // Has to be set before the first freshFolder call, which places its folders under it.
    filesDir = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("cli-runs-files"));
    QVERIFY(freshSharedFolder(filesDir));
    configHome = freshFolder(QStringLiteral("config"));
    // The machine's settings of these runs: a master code of the test's own.
    sysconfDir = freshFolder(QStringLiteral("sysconf"));
    QVERIFY(QDir().mkpath(sysconfDir + QStringLiteral("/software")));
    // The settings hold a hash of the code; the clear code goes into the file "code" below, so the
    // program must hash what it reads to compare them.
    QVERIFY(writeFile(sysconfDir + QStringLiteral("/software/saverestore.ini"),
                      "[General]\nMasterCode=\"" +
                          QByteArray::fromStdString(hashPassword(MasterCode.toStdString())) +
                          "\"\n"));
    // Three files have sound rights and a right or wrong content, as the name says of the wrong
    // ones, and "password-open" has the right password but is readable by group and others. Its
    // refusal can therefore come from its rights alone. The wrong ones are owner-only so that
    // their content is what fails.
    for (const auto& [name, secret, rights] :
         {std::tuple{"password", ServerFixture::password().toUtf8(), OwnerOnly},
          std::tuple{"password-open", ServerFixture::password().toUtf8(),
                     OwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther},
          std::tuple{"password-wrong", QByteArray("not-the-password"), OwnerOnly},
          std::tuple{"code", MasterCode.toUtf8(), OwnerOnly},
          std::tuple{"code-wrong", QByteArray("not-the-code"), OwnerOnly}})
        QVERIFY(writeSecret(QDir(filesDir).filePath(QLatin1String(name)), secret, rights));

    sourceDb = ServerFixture::freshPath(QStringLiteral("cli_source.fdb"));
    // The 300 rows are counted in the message that verifiedBackup expects, so the two numbers must
    // change together.
    ServerFixture::createDatabase(sourceDb, 300);
    sourceDigest = ServerFixture::clientsDigest(sourceDb);
    sourceBackup = QDir(filesDir).filePath(QStringLiteral("source.gbk"));
    ServerFixture::gbakBackup(sourceDb, sourceBackup);
}

// Without ISC_PASSWORD when not `withPassword`.
QProcessEnvironment TestCliRuns::environment(bool withPassword) const {
    // Starts from the common environment of the command-line runs and then points the machine's
    // and the user's settings at folders of this test, so settings of the person running it cannot
    // change a result. Leaving the password out lets a row prove that it came from a file, or that
    // its absence is noticed.
    QProcessEnvironment environment = CliRun::environment();
    if (!withPassword)
        environment.remove(QStringLiteral("ISC_PASSWORD"));
    environment.insert(QStringLiteral("SAVERESTORE_SYSCONFDIR"), sysconfDir);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    return environment;
}

QString TestCliRuns::freshFolder(const QString& name) const {
    const QString path = QDir(filesDir).filePath(name);
    freshSharedFolder(path);
    return path;
}

// Restores `backup` with the command line into a new database and gives its rows.
QString TestCliRuns::restoredDigest(const QString& backup) {
    // Uses one database name for all calls, so a digest must be taken before the next call. On
    // failure the program's report is returned in place of a digest: the caller's comparison then
    // fails and shows why.
    const QString database = ServerFixture::freshPath(QStringLiteral("cli_restored.fdb"));
    CliRun restore({"restore", "--input", backup, "--database", database}, environment());
    if (!restore.finish() || restore.status() != 0)
        return restore.report();
    return ServerFixture::clientsDigest(database);
}

// Four backups to one pattern with --keep 3: the three newest of the pattern
// stay, each restores to the source's rows; nothing else in the folder moves.
void TestCliRuns::rotationKeepsTheNewest() {
    const QString folder = freshFolder(QStringLiteral("rotation"));
    // Near misses of the pattern: a date without the time, a full name with a further suffix, an
    // unrelated name, and the right form for another database. A rotation that matched names
    // loosely would delete one of them.
    const QStringList unrelated{"cli_source_2020-01-01.gbz", "cli_source_2020-01-01_000000.gbz.old",
                                "notes.txt", "other_2020-01-01_000000.gbz"};
    for (const QString& name : unrelated)
        QVERIFY(writeFile(QDir(folder).filePath(name), "not a backup of this pattern"));
    const QString pattern = QDir(folder).filePath(QStringLiteral("{database}_{date}.gbz"));

    // Kept in the order the runs made them, so the first is the oldest and the one the rotation
    // must remove.
    QStringList made;
    qint64 lastEnd = 0;
    for (int run = 1; run <= 4; ++run) {
        // Two runs within one second would be given the same {date} and so the same name. The
        // first pass has 0 here and does not wait.
        waitForTheNextSecond(lastEnd);
        CliRun backup(
            {"backup", "--database", sourceDb, "--output", pattern, "--keep", "3", "--json"},
            environment());
        QVERIFY2(backup.finish(), qPrintable(backup.report()));
        // Read after the program has ended, so it is no earlier than the second used in the file's
        // name; waiting past it gives the next run a new name.
        lastEnd = QDateTime::currentSecsSinceEpoch();
        QCOMPARE(backup.status(), 0);
        const QJsonObject summary = backup.json();
        QCOMPARE(summary["outcome"].toString(), QStringLiteral("done"));
        QCOMPARE(summary["message"].toString(), QStringLiteral("sauvegarde terminée"));
        QCOMPARE(summary["operation"].toString(), QStringLiteral("backup"));
        QCOMPARE(summary["database"].toString(), sourceDb);
        QCOMPARE(summary["verified"], QJsonValue(false));
        QVERIFY(summary["seconds"].toDouble() >= 0);
        made << summary["file"].toString();
        // {database} stands for the file name without folder or extension: a path ending in
        // cli_source.fdb gives cli_source.
        QVERIFY2(QFileInfo(made.last()).fileName().startsWith(QStringLiteral("cli_source_")),
                 qPrintable(made.last()));
        // The size in the summary must be that of the finished file on disk, not of the
        // uncompressed working file.
        QCOMPARE(summary["bytes"].toInteger(), QFileInfo(made.last()).size());
        const QStringList lines = backup.out().split('\n');
        QCOMPARE(lines.first(), "Fichier sauvegardé vers " + workPath);
        // With --keep 3 the first three runs have nothing to remove. The fourth makes a fourth
        // file, so the line about the first must appear then and not before.
        QCOMPARE(lines.contains("Ancienne sauvegarde supprimée : " + made.first()), run == 4);
        QCOMPARE(backup.err(), QString());
    }
    QCOMPARE(made.size(), 4);

    QStringList expected = unrelated;
    // mid(1) skips the removed first backup, leaving three names to add to the four unrelated
    // ones: seven in all.
    for (const QString& kept : made.mid(1))
        expected << QFileInfo(kept).fileName();
    // The names were gathered by origin and not by alphabet, so they are sorted to compare with
    // the folder's listing.
    expected.sort();
    QCOMPARE(entries(folder), expected);
    for (const QString& kept : made.mid(1))
        QCOMPARE(restoredDigest(kept), sourceDigest);
}

// Arguments name files by these: @source@ the source database, @backup@ its
// backup, @new@ a database to be made, @files@ the test's folder.
QString TestCliRuns::filled(QString argument) const {
    // Also used on expected messages, where @work@ stands for the working folder. Text without a
    // marker comes back unchanged.
    argument.replace(QLatin1String("@source@"), sourceDb);
    argument.replace(QLatin1String("@backup@"), sourceBackup);
    argument.replace(QLatin1String("@new@"),
                     QDir(ServerFixture::dataDir()).filePath(QStringLiteral("cli_status.fdb")));
    argument.replace(QLatin1String("@files@"), filesDir);
    argument.replace(QLatin1String("@work@"), workFolder);
    return argument;
}

// Works on its own copy of the list, so the row's arguments keep their markers.
QStringList TestCliRuns::filled(QStringList arguments) const {
    for (QString& argument : arguments)
        argument = filled(argument);
    return arguments;
}

// Status 0 goes with the outcome "done", 1 with "failed" when the request was understood but could
// not be carried out, and 2 with "usage" when the command line or the means of giving a secret is
// at fault. Qt Test calls this after initTestCase, so filled() already has its paths here.
void TestCliRuns::exitStatus_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("passwordInEnvironment");
    QTest::addColumn<int>("status");
    // The start of the errors; "*" for the server's own text.
    QTest::addColumn<QString>("errors");
    // The JSON summary's outcome; empty when the arguments cannot be read.
    QTest::addColumn<QString>("outcome");
    const QStringList backup{"backup", "--database", "@source@", "--json"};
    const QStringList restore{"restore", "--input", "@backup@", "--database", "@new@", "--json"};
    // Serves two columns. As the errors it demands nothing, because any text starts with an empty
    // one; as the outcome it means that no summary is expected.
    const QString none;

    QTest::newRow("backup") << backup + QStringList{"--output", "@files@/one.gbk"} << true << 0
                            << none << "done";
    // The environment has no password in this row, so success shows that the file was read.
    QTest::newRow("backup, password from a file")
        << backup +
               QStringList{"--output", "@files@/two.gbz", "--password-file", "@files@/password"}
        << false << 0 << none << "done";
    QTest::newRow("restore") << restore << true << 0 << none << "done";
    // The process has no terminal to ask on, so the master code has to come from a file.
    QTest::newRow("restore without indexes")
        << restore + QStringList{"--no-index", "--master-code-file", "@files@/code"} << true << 0
        << none << "done";

    // Status 1 and not 2: the arguments are well formed and it is the code they lead to that is
    // refused. The newline in the expected text pins the whole first line.
    QTest::newRow("wrong master code")
        << restore + QStringList{"--no-index", "--master-code-file", "@files@/code-wrong"} << true
        << 1 << "Mot de passe incorrect\n"
        << "failed";
    QTest::newRow("database missing on the server")
        << QStringList{"backup",   "--database",    "@files@/none.fdb",
                       "--output", "@files@/x.gbz", "--json"}
        << true << 1 << "*"
        << "failed";
    // The right password is left out of the environment so that it cannot stand in for the wrong
    // one in the file.
    QTest::newRow("wrong password")
        << backup +
               QStringList{"--output", "@files@/x.gbz", "--password-file", "@files@/password-wrong"}
        << false << 1 << "*"
        << "failed";
    QTest::newRow("target of another kind")
        << backup + QStringList{"--output", "@files@/x.zip"} << true << 1
        << "Le fichier à créer doit être de type gbz ou gbk\n"
        << "failed";
    // The target is refused although it is not the working file itself: the whole folder is closed
    // to backups that the user names.
    QTest::newRow("target in the working folder")
        << backup + QStringList{"--output", "@work@/_safety.gbk"} << true << 1
        << filled("Le fichier à créer @work@/_safety.gbk est dans le dossier de travail du "
                  "programme @work@ : choisissez un autre fichier\n")
        << "failed";
    QTest::newRow("backup file missing")
        << QStringList{"restore", "--input", "@files@/absent.gbz", "--database", "@new@", "--json"}
        << true << 1 << "Impossible de dézipper le fichier " + filled("@files@/absent.gbz")
        << "failed";

    // These arguments carry no --json, and with no known subcommand the outcome read from the run
    // must be empty.
    QTest::newRow("no subcommand known")
        << QStringList{"sauvegarder"} << true << 2 << "Commande inconnue : sauvegarder" << none;
    // Caught while the arguments are read: the summary says so all the same.
    QTest::newRow("unknown option") << backup + QStringList{"--output", "x.gbz", "--fast"} << true
                                    << 2 << "Option inconnue : --fast"
                                    << "usage";
    QTest::newRow("value missing")
        << backup + QStringList{"--output"} << true << 2 << "L'option --output attend une valeur"
        << "usage";
    // Zero is the value just below the smallest allowed, and the pattern has {date}, so the number
    // is the one thing wrong with the command.
    QTest::newRow("bad --keep") << backup + QStringList{"--output", "x_{date}.gbz", "--keep", "0"}
                                << true << 2 << "--keep attend un nombre entier d'au moins 1"
                                << "usage";
    // Without {date} each run would write the same name, so there would be no series of files to
    // rotate.
    QTest::newRow("--keep without {date}")
        << backup + QStringList{"--output", "@files@/x.gbz", "--keep", "2"} << true << 2
        << "--keep demande un motif qui contient {date} dans --output"
        << "usage";
    // Neither the environment nor an option gives a password, which is an error of usage found
    // without asking the server.
    QTest::newRow("no password") << backup + QStringList{"--output", "@files@/x.gbz"} << false << 2
                                 << "Aucun mot de passe"
                                 << "usage";
    // The file holds the right password, so a login would succeed if the rights were not checked
    // first.
    QTest::newRow("password file open to others")
        << backup +
               QStringList{"--output", "@files@/x.gbz", "--password-file", "@files@/password-open"}
        << false << 2
        << "Le fichier du mot de passe " + filled("@files@/password-open") +
               " est lisible par d'autres que son propriétaire"
        << "usage";
    // The same restore with a code file succeeds above; what is missing here is any way to obtain
    // the code.
    QTest::newRow("no terminal for the master code")
        << restore + QStringList{"--no-index"} << true << 2
        << "--no-index demande le code maître : sur un terminal"
        << "usage";
}

void TestCliRuns::exitStatus() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, passwordInEnvironment);
    QFETCH(int, status);
    QFETCH(QString, errors);
    QFETCH(QString, outcome);
    // The rows that restore share this path. Removing the file first means that the digest below
    // cannot be that of an earlier row's database.
    const QString restored = filled(QStringLiteral("@new@"));
    QFile::remove(restored);

    CliRun run(filled(arguments), environment(passwordInEnvironment));
    QVERIFY2(run.finish(), qPrintable(run.report()));
    QVERIFY2(run.status() == status, qPrintable(run.report()));
    // The server's wording is not fixed by this test, so those rows check just that something was
    // said.
    if (errors == QLatin1String("*"))
        QVERIFY2(!run.err().isEmpty(), qPrintable(run.report()));
    else
        QVERIFY2(run.err().startsWith(errors), qPrintable(run.report()));
    const QJsonObject summary = run.json();
    // For a run without a summary the value read is an empty string, which matches the empty
    // outcome of its row.
    QCOMPARE(summary["outcome"].toString(), outcome);
    // The summary's message has to be the first line of the errors too, so a script and a person
    // read the same reason.
    if (status != 0 && !outcome.isEmpty())
        QVERIFY2(run.err().startsWith(summary["message"].toString() + '\n'),
                 qPrintable(run.report()));
    // Status 0 alone would not prove a restore, so the rows are compared as well. The backup rows
    // make no database and are left out.
    if (status == 0 && arguments.first() == QLatin1String("restore"))
        QCOMPARE(ServerFixture::clientsDigest(restored), sourceDigest);
}

// --verify: a backup that restores replaces the target (status 0); one whose
// verification cannot be done leaves the target as it was (status 3).
void TestCliRuns::verifiedBackup() {
    const QString folder = freshFolder(QStringLiteral("verified"));
    const QString target = QDir(folder).filePath(QStringLiteral("base.gbz"));
    // Gives the target a content that is no backup, so restoring it afterwards shows that the run
    // replaced it.
    QVERIFY(writeFile(target, "an earlier backup"));
    const QStringList arguments{"backup", "--database", sourceDb, "--output",
                                target,   "--verify",   "--json"};
    CliRun good(arguments, environment());
    QVERIFY2(good.finish() && good.status() == 0, qPrintable(good.report()));
    // The counts come from the source database: one table with the 300 rows made by initTestCase.
    QVERIFY2(good.out().contains("sauvegarde vérifiée : 1 table, 300 enregistrements\n"),
             qPrintable(good.report()));
    QVERIFY(good.json()["verified"].toBool());
    QCOMPARE(restoredDigest(target), sourceDigest);

    // The server cannot create its scratch database where a folder stands.
    const QByteArray verified = contentOf(target);
    const QString blocker = QDir(workFolder).filePath(QStringLiteral("_verification.fdb"));
    // The subfolder makes the obstacle a folder that is not empty, which neither deleting a file
    // nor a plain rmdir can clear away.
    QVERIFY(QDir().mkpath(blocker + QStringLiteral("/in the way")));
    CliRun refused(arguments, environment());
    const bool finished = refused.finish();
    // Cleared before the checks: a failed QVERIFY2 returns from the function at once and would
    // leave the folder in the way of later tests.
    QDir(blocker).removeRecursively();
    QVERIFY2(finished && refused.status() == 3, qPrintable(refused.report()));
    QVERIFY2(refused.err().startsWith("La vérification de la sauvegarde a échoué : "),
             qPrintable(refused.report()));
    QCOMPARE(refused.json()["outcome"].toString(), QStringLiteral("verification-failed"));
    // The target must still hold, byte for byte, the backup that the first run verified, although
    // the second run made a new one.
    QCOMPARE(contentOf(target), verified);
    // The backup that failed its verification is kept beside the target under a name that says so,
    // and no other file is left.
    QCOMPARE(entries(folder), QStringList({"base.gbz", "base.gbz.echec-verification"}));
}

void TestCliRuns::passwordInNoOutput_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("passwordInEnvironment");
    QTest::addColumn<int>("status");
    const QString password = ServerFixture::password();
    QTest::newRow("from the environment")
        << QStringList{"backup", "--database", "@source@", "--output", "@files@/pw.gbz", "--json"}
        << true << 0;
    QTest::newRow("from a file") << QStringList{"restore",         "--input",         "@backup@",
                                                "--database",      "@new@",           "--json",
                                                "--password-file", "@files@/password"}
                                 << false << 0;
    // Covers the path on which the program passes on a server's error, which must not carry the
    // login details with it.
    QTest::newRow("refused by the server")
        << QStringList{"backup",   "--database",     "@files@/none.fdb",
                       "--output", "@files@/pw.gbz", "--json"}
        << true << 1;
    // The password follows an option the program does not take. The refusal has to name the fault
    // without repeating the value, and status 2 shows that the option was not accepted.
    QTest::newRow("given as an argument")
        << QStringList{"backup",         "--database", "@source@", "--output",
                       "@files@/pw.gbz", "--password", password}
        << false << 2;
}

// Whatever the run shows, on its output, its errors or in its summary, the
// password is not there; and no argument takes it.
void TestCliRuns::passwordInNoOutput() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, passwordInEnvironment);
    QFETCH(int, status);
    CliRun run(filled(arguments), environment(passwordInEnvironment));
    QVERIFY2(run.finish(), qPrintable(run.report()));
    QCOMPARE(run.status(), status);
    // Both streams are searched whatever the status, so a leak counts in a successful run as much
    // as in a refused one.
    QVERIFY(!run.out().contains(ServerFixture::password()));
    QVERIFY(!run.err().contains(ServerFixture::password()));
}

void TestCliRuns::workingFileHeld_data() {
    QTest::addColumn<QString>("operation");
    QTest::newRow("backup") << "backup";
    QTest::newRow("restore") << "restore";
}

// Another operation of this user holds the working file: the run is refused
// at once with the window's text, and changes nothing.
void TestCliRuns::workingFileHeld() {
    QFETCH(QString, operation);
    const QString target = QDir(freshFolder(QStringLiteral("held"))).filePath("held.gbz");
    const QByteArray earlier = "an earlier backup, to be kept";
    // The earlier content lets the test tell a refused backup from one that emptied or replaced
    // its target first.
    QVERIFY(writeFile(target, earlier));
    const QString database = ServerFixture::freshPath(QStringLiteral("cli_held.fdb"));
    ServerFixture::createDatabase(database, 20);
    const QString before = ServerFixture::clientsDigest(database);

    // The lock lives until the function returns, so it is held for the whole run. The program is
    // another process, which makes this a test of locking between processes.
    const WorkFileLock held(workPath.toStdString());
    CliRun run(
        operation == QLatin1String("backup")
            ? QStringList{"backup", "--database", sourceDb, "--output", target, "--json"}
            : QStringList{"restore", "--input", sourceBackup, "--database", database, "--json"},
        environment());
    QVERIFY2(run.finish(), qPrintable(run.report()));
    QCOMPARE(run.status(), 1);
    const QString refusal = "Le fichier de travail " + workPath +
                            " est déjà utilisé par une autre sauvegarde ou restauration";
    // Full equality, not just a start: the refusal must be the one thing written, without a second
    // error from work begun anyway.
    QCOMPARE(run.err(), refusal + '\n');
    QCOMPARE(run.json()["message"].toString(), refusal);
    // Both are checked for either operation: the backup could have harmed the target, the restore
    // the database.
    QCOMPARE(contentOf(target), earlier);
    QCOMPARE(ServerFixture::clientsDigest(database), before);
}

// The rows changed since the restore would be lost: undo refuses (status 1,
// nothing changed) unless --force is given.
void TestCliRuns::undoOfADatabaseUsedSince() {
    const QString database = ServerFixture::freshPath(QStringLiteral("cli_undone.fdb"));
    // Three states can be told apart: 40 rows before the restore, the source's 300 after it, and
    // those less the deleted ones once the database has been used.
    ServerFixture::createDatabase(database, 40);
    const QString before = ServerFixture::clientsDigest(database);
    CliRun restore({"restore", "--input", sourceBackup, "--database", database}, environment());
    QVERIFY2(restore.finish() && restore.status() == 0, qPrintable(restore.report()));
    ServerFixture::isql(database, QStringLiteral("DELETE FROM CLIENTS WHERE ID <= 3;\nCOMMIT;\n"));
    // Taken after the deletion, because a refused undo must leave the changed rows and not those
    // of the restore.
    const QString used = ServerFixture::clientsDigest(database);

    CliRun refused({"undo", "--database", database, "--json"}, environment());
    QVERIFY2(refused.finish(), qPrintable(refused.report()));
    QVERIFY2(refused.status() == 1, qPrintable(refused.report()));
    // The message contains the time of the restore, which the test cannot know beforehand, so its
    // start and its end are checked separately.
    QVERIFY2(refused.err().startsWith("Annulation de la restauration abandonnée : la base " +
                                      database + " du serveur " + ServerFixture::server() +
                                      " a servi depuis sa dernière "
                                      "restauration (le "),
             qPrintable(refused.report()));
    QVERIFY2(refused.err().endsWith(QStringLiteral(") ; --force l'annule quand même\n")),
             qPrintable(refused.report()));
    QCOMPARE(refused.json()["outcome"].toString(), QStringLiteral("cancelled"));
    QCOMPARE(ServerFixture::clientsDigest(database), used);

    CliRun forced({"undo", "--database", database, "--force"}, environment());
    QVERIFY2(forced.finish() && forced.status() == 0, qPrintable(forced.report()));
    // Back to the rows from before the restore, with both the restored rows and the later deletion
    // gone.
    QCOMPARE(ServerFixture::clientsDigest(database), before);
}

// The first column selects the change in tamper(). The complaint keeps @work@ as a marker until
// the test fills it in, and it must match in full, including the command proposed to the user.
void TestCliRuns::workFolderOthersMayChange_data() {
    QTest::addColumn<QString>("how");
    // The refusal, on standard error; empty when the backup runs.
    QTest::addColumn<QString>("complaint");
    const QString work = QStringLiteral("Le dossier de travail @work@ ");
    const QString copies = QStringLiteral("Le dossier des copies de sécurité @work@/replaced ");
    const QString sizes =
        QStringLiteral("Le fichier @work@/backup-sizes.txt du dossier de travail ");
    // The text names root as the one who runs the program, so these rows hold when the tests
    // themselves run as root.
    const QString stranger = QStringLiteral("appartient à l'utilisateur nobody et non à root, qui "
                                            "lance le programme : ");
    QTest::newRow("working folder open to all")
        << "work 0777"
        << work +
               "peut être modifié par tous les utilisateurs : retirez ce droit (chmod o-w @work@)";
    QTest::newRow("working folder of another user")
        << "work stranger"
        << work + stranger + "rendez-le à root (chown root @work@) après avoir vérifié son contenu";
    // An owner and mode check alone would not name this user: the right comes from an extra ACL
    // entry, and the remedy is therefore setfacl and not chmod.
    QTest::newRow("working folder with an ACL entry for another user")
        << "work acl user"
        << work + "peut être modifié par l'utilisateur nobody : retirez ce droit (setfacl -x "
                  "u:nobody @work@)";
    QTest::newRow("working folder that its group, not the server's, may write")
        << "work acl group"
        << work + "peut être modifié par le groupe root : retirez ce droit (setfacl -m g::r-x "
                  "@work@)";
    QTest::newRow("safety copies' folder open to all")
        << "replaced 0777"
        << copies + "peut être modifié par tous les utilisateurs : retirez ce droit (chmod o-w "
                    "@work@/replaced)";
    // The refusal is about the link itself. Its target belongs to another user as well, but the
    // program must stop before looking through the link.
    QTest::newRow("safety copies' folder a link to another user's")
        << "replaced link"
        << copies + "est un lien symbolique, que le programme ne suit pas : supprimez-le (rm "
                    "@work@/replaced)";
    QTest::newRow("a copy of another user")
        << "copy stranger"
        << "Le fichier @work@/replaced/x.gbz du dossier de travail " + stranger +
               "supprimez-le (rm @work@/replaced/x.gbz)";
    QTest::newRow("sizes a link to a file of root's")
        << "sizes link"
        << sizes + "est un lien symbolique, que le programme ne suit pas : supprimez-le (rm "
                   "@work@/backup-sizes.txt)";
    QTest::newRow("sizes a named pipe")
        << "sizes pipe"
        << sizes + "n'est pas un fichier ordinaire : supprimez-le (rm @work@/backup-sizes.txt)";
    QTest::newRow("sizes of another user")
        << "sizes stranger" << sizes + stranger + "supprimez-le (rm @work@/backup-sizes.txt)";
    QTest::newRow("sizes others may write")
        << "sizes 0666"
        << sizes + "peut être modifié par tous les utilisateurs : retirez ce droit (chmod o-w "
                   "@work@/backup-sizes.txt)";
    // What the systemd unit makes: root's, for the server's group.
    QTest::newRow("working folder of the server's group") << "work firebird group" << QString();
}

// The checks in here return from this function alone, so the caller has to ask whether the test
// has failed before going on.
void TestCliRuns::tamper(const QString& how) {
    const QByteArray work = QFile::encodeName(workFolder);
    const QString replaced = workFolder + QStringLiteral("/replaced");
    const QString sizes = workFolder + QStringLiteral("/backup-sizes.txt");
    if (how == QLatin1String("work 0777")) {
        QCOMPARE(::chmod(work.constData(), 0777), 0);
    } else if (how == QLatin1String("work stranger")) {
        QVERIFY(giveToStranger(workFolder));
    } else if (how == QLatin1String("work acl user")) {
        // Adds an entry for one named user and leaves the folder's owner as it was.
        QCOMPARE(TestProcess::run(QStringLiteral("setfacl"), {"-m", "u:nobody:rwx", workFolder}),
                 0);
    } else if (how == QLatin1String("work acl group")) {
        // g:: is the entry of the group that owns the folder, so write access is given to that
        // group and to no user by name.
        QCOMPARE(TestProcess::run(QStringLiteral("setfacl"), {"-m", "g::rwx", workFolder}), 0);
    } else if (how == QLatin1String("work firebird group")) {
        // Extra ACL entries are stripped first. While they exist, the group bits set by chmod act
        // as a mask over them and not as plain rights of the owning group.
        QCOMPARE(TestProcess::run(QStringLiteral("setfacl"), {"-b", workFolder}), 0);
        QCOMPARE(TestProcess::run(QStringLiteral("chgrp"), {"firebird", workFolder}), 0);
        QCOMPARE(::chmod(work.constData(), 0770), 0);
    } else if (how == QLatin1String("replaced 0777")) {
        QVERIFY(QDir().mkpath(replaced));
        QCOMPARE(::chmod(QFile::encodeName(replaced).constData(), 0777), 0);
    } else if (how == QLatin1String("replaced link")) {
        const QString theirs = freshFolder(QStringLiteral("strangers-copies"));
        QVERIFY(giveToStranger(theirs));
        // The first argument is what the link points to and the second is the link made, so
        // "replaced" itself becomes the link.
        QVERIFY(QFile::link(theirs, replaced));
    } else if (how == QLatin1String("copy stranger")) {
        QVERIFY(QDir().mkpath(replaced));
        QVERIFY(writeFile(replaced + QStringLiteral("/x.gbz"), "a forged copy"));
        QVERIFY(giveToStranger(replaced + QStringLiteral("/x.gbz")));
    } else if (how == QLatin1String("sizes link")) {
        // The caller writes root-only before this. A program that followed the link when saving
        // its sizes would overwrite that file, which the caller then compares with its known text.
        QVERIFY(QFile::link(QDir(filesDir).filePath(QStringLiteral("root-only")), sizes));
    } else if (how == QLatin1String("sizes pipe")) {
        // With nobody at the other end, an ordinary open of the pipe would block, which the
        // caller's time limit turns into a failure.
        QCOMPARE(::mkfifo(QFile::encodeName(sizes).constData(), 0600), 0);
    } else if (how == QLatin1String("sizes stranger")) {
        QVERIFY(writeFile(sizes, "1 1 localhost\t/planted.fdb\n"));
        QVERIFY(giveToStranger(sizes));
    } else if (how == QLatin1String("sizes 0666")) {
        QVERIFY(writeFile(sizes, "1 1 localhost\t/planted.fdb\n"));
        QCOMPARE(::chmod(QFile::encodeName(sizes).constData(), 0666), 0);
    } else {
        // A row whose name matches no branch fails here and does not pass as a folder left
        // untouched.
        QFAIL(qPrintable("no such change: " + how));
    }
}

// A working folder, a folder of safety copies or a file of the program's own
// there that another user owns or may change, or that is a link or a pipe,
// is refused before anything is done, saying what to mend; a planted link
// is not written through, a planted pipe is not waited on. The folder that
// the systemd unit makes, for the server's group, is taken.
void TestCliRuns::workFolderOthersMayChange() {
    QFETCH(QString, how);
    QFETCH(QString, complaint);
    // The destructor runs on every way out, including the early returns of failed checks, so one
    // row's owner, rights or planted files do not reach the next.
    struct FreshAfter {
        ~FreshAfter() { CliRun::freshWorkFolder(QStringLiteral("cli-runs")); }
    } freshAfter;
    const QString rootOnly = QDir(filesDir).filePath(QStringLiteral("root-only"));
    const QByteArray rootsText = "the file of root's, which a backup must not overwrite\n";
    // Rewritten for each row and before tamper(), which may link to it.
    QVERIFY(writeFile(rootOnly, rootsText) && QFile::setPermissions(rootOnly, OwnerOnly));
    tamper(how);
    // Stops when the change could not be made, since the run would then be judged against a folder
    // that is not in the state the row describes.
    if (QTest::currentTestFailed())
        return;
    const QString target = QDir(freshFolder(QStringLiteral("tampered"))).filePath("base.gbz");

    CliRun run({"backup", "--database", sourceDb, "--output", target, "--json"}, environment());
    // The limit of 60000 milliseconds makes a program stuck on the pipe fail the test instead of
    // hanging it.
    QVERIFY2(run.finish(60000), "the backup did not end within a minute");
    if (complaint.isEmpty()) {
        QVERIFY2(run.status() == 0, qPrintable(run.report()));
        QCOMPARE(restoredDigest(target), sourceDigest);
        return;
    }
    QVERIFY2(run.status() == 1, qPrintable(run.report()));
    // The error must be this complaint and nothing more, and the summary must carry the same text
    // without the newline.
    QCOMPARE(run.err(), filled(complaint) + '\n');
    QCOMPARE(run.json()["message"].toString(), filled(complaint));
    // The target's folder was made fresh for this row, so a file there could come from this run
    // alone.
    QVERIFY(!QFileInfo::exists(target));
    // Root could write through the link whatever the rights of the file, so an unchanged text
    // shows that the link was not followed.
    QCOMPARE(contentOf(rootOnly), rootsText);
    QVERIFY2(ServerFixture::unavailableReason().isEmpty(), "the server no longer answers");
}

// A copy in the folder of safety copies that another user put there is not
// restored over the database: undo is refused and the database stays as the
// last restore left it.
void TestCliRuns::undoRefusesForgedCopy() {
    // The forged copy lies in the shared working folder and must be gone before another test uses
    // it, also when a check below fails.
    struct FreshAfter {
        ~FreshAfter() { CliRun::freshWorkFolder(QStringLiteral("cli-runs")); }
    } freshAfter;
    const QString database = ServerFixture::freshPath(QStringLiteral("cli_undo.fdb"));
    ServerFixture::createDatabase(database, 40);
    // Restoring over a database that exists is what makes the program take the safety copy that is
    // forged below.
    CliRun restore({"restore", "--input", sourceBackup, "--database", database}, environment());
    QVERIFY2(restore.finish() && restore.status() == 0, qPrintable(restore.report()));
    QCOMPARE(ServerFixture::clientsDigest(database), sourceDigest);
    const QString replaced = workFolder + QStringLiteral("/replaced");
    // A page-level copy where the server sees the working folder, as here.
    const QStringList copies = QDir(replaced).entryList(
        {QStringLiteral("*.gbz"), QStringLiteral("*.nbz")}, QDir::Files);
    // The next line takes the first name without a search, so there must be exactly one copy. This
    // relies on the working folder holding none from earlier tests.
    QCOMPARE(copies.size(), 1);
    const QString copy = QDir(replaced).filePath(copies.first());

    // Another database's backup in its place, as its owner could put it.
    const QString forgedDb = ServerFixture::freshPath(QStringLiteral("cli_forged.fdb"));
    // Seven rows, unlike the 40 before the restore and the 300 after it, so the final digest would
    // reveal a restore of the forgery.
    ServerFixture::createDatabase(forgedDb, 7);
    const QString forgedGbk = QDir(filesDir).filePath(QStringLiteral("forged.gbk"));
    QFile::remove(forgedGbk);
    ServerFixture::gbakBackup(forgedDb, forgedGbk);
    // -f overwrites the copy under the name it already has, so undo still finds it where it
    // expects it.
    QCOMPARE(TestProcess::run(QStringLiteral("zstd"), {"-q", "-f", forgedGbk, "-o", copy}), 0);
    // Done after zstd has written, so that it is the finished file that belongs to the stranger.
    // The owner is what undo must object to.
    QVERIFY(giveToStranger(copy));

    CliRun undo({"undo", "--database", database, "--json"}, environment());
    QVERIFY2(undo.finish(), qPrintable(undo.report()));
    QVERIFY2(undo.status() == 1, qPrintable(undo.report()));
    QCOMPARE(undo.err(), "Le fichier " + copy +
                             " du dossier de travail appartient à l'utilisateur nobody et non à "
                             "root, qui lance le programme : supprimez-le (rm " +
                             copy + ")\n");
    // The database keeps the source's rows: neither the forged ones nor the 40 it had at first
    // have come in.
    QCOMPARE(ServerFixture::clientsDigest(database), sourceDigest);
}

// The guiless main creates an application object without a window system, so the test itself needs
// no display either.
QTEST_GUILESS_MAIN(TestCliRuns)
#include "tst_cliruns.moc"
