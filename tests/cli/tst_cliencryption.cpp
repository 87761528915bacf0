// Encrypted backups (the age format) made and restored by the command line,
// checked against Debian's `age`: what the program encrypts `age -d` opens,
// what `age -e` encrypts the program restores, and a wrong key or a changed
// or cut file leaves the database as it was.
#include "CliRun.h"
#include "ServerFixture.h"
#include "TestFiles.h"
#include "TestProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QtTest>

using namespace TestFiles;

namespace {

// The accented letters make this non-ASCII text, so the terminal test also covers multi-byte
// characters. The same bytes are typed to `age` when sealing and to the program when restoring.
const QByteArray passphrase = "une phrase pour la nuit, été comme hiver";

// Runs a shell line in which "$1", "$2"... are `arguments`; true when it succeeds.
bool shell(const QString& script, const QStringList& arguments) {
    // The word `test` fills `$0`, so the first entry of `arguments` is `$1`. Paths travel as
    // separate words and stay out of the script text, so they need no escaping there. For a
    // pipeline, bash reports the status of its last command, which is why callers go on to compare
    // the restored rows.
    return TestProcess::run(QStringLiteral("bash"),
                            QStringList{"-c", script, QStringLiteral("test")} + arguments) == 0;
}

// A new age identity in `path`, readable by its owner only; its public key.
QString newIdentity(const QString& path) {
    // `age-keygen -o` refuses to overwrite a file, so a key left at this path would make the next
    // call fail.
    QFile::remove(path);
    // `age-keygen` also prints the public key on stderr, which is dropped; the key is read back
    // from the file's comment line instead.
    if (!shell(QStringLiteral(R"(age-keygen -o "$1" 2>/dev/null && chmod 600 "$1")"), {path}))
        return {};
    const QString text = QString::fromUtf8(contentOf(path));
    // The marker is 14 characters long, so a line `# public key: age1xyz` gives `age1xyz`, cut at
    // the line break. A missing marker gives an empty string, the same answer as a failed command,
    // and callers test for that.
    const qsizetype at = text.indexOf(QLatin1String("# public key: "));
    return at < 0 ? QString() : text.mid(at + 14).section(QLatin1Char('\n'), 0, 0);
}

} // namespace

// Checks encryption in both directions between the program and `age`, then the refusals. Qt Test
// runs `initTestCase` first and skips the tests if it fails, so they can rely on the source
// database, its digest, the key pair and one encrypted backup. They treat these as read-only:
// damage is done to a copy, and restores go to other databases. Tests with a `_data` slot run once
// per row, so files they name are shared between rows.
class TestCliEncryption : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void ageOpensWhatTheProgramEncrypts();
    void programRestoresWhatAgeEncrypts();
    void refusedSources_data();
    void refusedSources();
    void nameAndKeysAgree_data();
    void nameAndKeysAgree();
    void verifiedBackups_data();
    void verifiedBackups();
    void passphraseOnTerminal_data();
    void passphraseOnTerminal();

private:
    // Only builds a path, without creating anything; it is meaningful once `initTestCase` has set
    // `filesDir`.
    QString file(const QString& name) const { return QDir(filesDir).filePath(name); }
    // Restores `backup` into a new database; its rows, or what went wrong.
    QString restoredDigest(const QString& backup, const QStringList& options = {});

    QString filesDir;
    // Kept because the exact error text expected in `refusedSources` includes the path of
    // `_temp.gbk` in this folder.
    QString workFolder;
    QString sourceDb;
    // The reference for a successful restore: equal digests stand for equal rows.
    QString sourceDigest;
    QString identity;
    QString publicKey;
    // Made once by the program in `initTestCase`, for `publicKey` only.
    QString encrypted;
};

void TestCliEncryption::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    workFolder = CliRun::freshWorkFolder(QStringLiteral("cli-encryption"));
    QVERIFY(!workFolder.isEmpty());
    filesDir = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("cli-encryption-files"));
    QVERIFY(freshSharedFolder(filesDir));
    sourceDb = ServerFixture::freshPath(QStringLiteral("crypt_source.fdb"));
    // The size matters: `refusedSources` requires the encrypted backup to exceed 65536 + 4096 =
    // 69632 bytes, so a much smaller database could fail that check.
    ServerFixture::createDatabase(sourceDb, 6000);
    sourceDigest = ServerFixture::clientsDigest(sourceDb);
    identity = file(QStringLiteral("key.txt"));
    publicKey = newIdentity(identity);
    // Also catches a failed key generation, since `newIdentity` then returns an empty string.
    QVERIFY(publicKey.startsWith(QLatin1String("age1")));

    encrypted = file(QStringLiteral("source.gbz.age"));
    CliRun backup({"backup", "--database", sourceDb, "--output", encrypted, "--encrypt-to",
                   publicKey, "--json"});
    QVERIFY2(backup.finish() && backup.status() == 0, qPrintable(backup.report()));
    // This is the version line of the binary age format; an ASCII-armored file would begin with a
    // `-----BEGIN` line instead.
    QVERIFY(contentOf(encrypted).startsWith("age-encryption.org/v1\n"));
}

QString TestCliEncryption::restoredDigest(const QString& backup, const QStringList& options) {
    const QString database = ServerFixture::freshPath(QStringLiteral("crypt_restored.fdb"));
    CliRun restore(QStringList{"restore", "--input", backup, "--database", database} + options);
    // The report is returned in place of a digest, so the caller's QCOMPARE fails and shows what
    // the program said.
    if (!restore.finish() || restore.status() != 0)
        return restore.report();
    return ServerFixture::clientsDigest(database);
}

// age -d, then zstd -d, give a backup that restores to the source's rows; the
// program opens it with the identity as well.
void TestCliEncryption::ageOpensWhatTheProgramEncrypts() {
    const QString plain = file(QStringLiteral("opened-by-age.gbk"));
    QVERIFY(shell(QStringLiteral(R"(age -d -i "$1" "$2" | zstd -dcq > "$3")"),
                  {identity, encrypted, plain}));
    // No identity is given here, so success depends on `age` and `zstd` having produced an
    // ordinary backup. The next line takes the same encrypted file through the program's own
    // decryption.
    QCOMPARE(restoredDigest(plain), sourceDigest);
    QCOMPARE(restoredDigest(encrypted, {"--identity", identity}), sourceDigest);
}

// A .gbz of the program, encrypted by age to two recipients: each key opens it.
void TestCliEncryption::programRestoresWhatAgeEncrypts() {
    const QString gbz = file(QStringLiteral("plain.gbz"));
    CliRun backup({"backup", "--database", sourceDb, "--output", gbz});
    QVERIFY2(backup.finish() && backup.status() == 0, qPrintable(backup.report()));
    const QString other = file(QStringLiteral("other-key.txt"));
    const QString otherPublic = newIdentity(other);
    const QString byAge = file(QStringLiteral("by-age.gbz.age"));
    // With two `-r` options age wraps the same file key once per recipient in the header, so
    // either identity alone is enough to read the single encrypted body.
    QVERIFY(shell(QStringLiteral(R"(age -e -r "$1" -r "$2" -o "$3" "$4")"),
                  {publicKey, otherPublic, byAge, gbz}));
    QCOMPARE(restoredDigest(byAge, {"--identity", identity}), sourceDigest);
    QCOMPARE(restoredDigest(byAge, {"--identity", other}), sourceDigest);
}

// An empty `damage` leaves the bytes intact, and an empty `identityFile` means the source's own
// key. `reason` is the last part of the message, which `refusedSources` compares in full.
void TestCliEncryption::refusedSources_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("withIdentity");
    QTest::addColumn<QString>("identityFile");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no identity") << QString() << false << QString()
                                 << "la sauvegarde est chiffrée : il faut la clé qui l'ouvre "
                                    "(--identity)";
    QTest::newRow("another recipient's key")
        << QString() << true << QStringLiteral("stranger")
        << "le fichier chiffré ne s'ouvre avec aucune des clés données";
    QTest::newRow("a byte changed in the middle") << QStringLiteral("middle") << true << QString()
                                                  << "le fichier chiffré a été modifié ou abîmé";
    // The message is the one for a wrong key, because the changed byte lies in the part that says
    // who can open the file. The version line takes bytes 0 to 21; in a following `-> X25519 `
    // stanza, byte 30 is the `9`. Flipping its low bit gives `X25518`, a type that no X25519
    // identity matches.
    QTest::newRow("a byte changed in the header")
        << QStringLiteral("header") << true << QString()
        << "le fichier chiffré ne s'ouvre avec aucune des clés données";
    QTest::newRow("cut before its end") << QStringLiteral("cut") << true << QString()
                                        << "le fichier chiffré est coupé ou modifié vers sa fin";
}

// Refused with a message, before anything replaces the database, which keeps
// its rows.
void TestCliEncryption::refusedSources() {
    QFETCH(QString, damage);
    QFETCH(bool, withIdentity);
    QFETCH(QString, identityFile);
    QFETCH(QString, reason);
    QByteArray bytes = contentOf(encrypted);
    // Two chunks of 64 KiB at least: the middle byte is not in the last.
    QVERIFY(bytes.size() > 65536 + 4096);
    // XOR with 1 is sure to change the byte, whereas writing a fixed value could happen to match
    // it. The cut removes 40 bytes, more than the 16-byte authentication tag that closes the last
    // chunk, so the end can no longer be authenticated.
    if (damage == QLatin1String("middle"))
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    else if (damage == QLatin1String("header"))
        bytes[30] = static_cast<char>(bytes[30] ^ 0x01);
    else if (damage == QLatin1String("cut"))
        bytes.chop(40);
    // The damaged bytes go into a separate file, leaving `encrypted` intact for the other rows and
    // tests.
    const QString source = file(QStringLiteral("damaged.gbz.age"));
    QVERIFY(writeFile(source, bytes));
    QString key = identity;
    if (!identityFile.isEmpty()) {
        key = file(identityFile);
        // A newly generated key is well formed but is not a recipient of the backup, so the
        // refusal comes from the key not matching rather than from an unreadable key file.
        QVERIFY(!newIdentity(key).isEmpty());
    }

    const QString database = ServerFixture::freshPath(QStringLiteral("crypt_kept.fdb"));
    // Created much smaller than the source (25 against 6000), so a restore that went through by
    // mistake would show in the digest.
    ServerFixture::createDatabase(database, 25);
    const QString before = ServerFixture::clientsDigest(database);
    QStringList arguments{"restore", "--input", source, "--database", database, "--json"};
    if (withIdentity)
        arguments << "--identity" << key;
    CliRun restore(arguments);
    QVERIFY2(restore.finish(), qPrintable(restore.report()));
    QCOMPARE(restore.status(), 1);
    QCOMPARE(restore.json().value(QStringLiteral("outcome")).toString(), QStringLiteral("failed"));
    // The whole of stderr is compared, final newline included, so any additional output there
    // fails the test too.
    QCOMPARE(restore.err(), "Impossible de déchiffrer le fichier " + source + " vers " +
                                QDir(workFolder).filePath(QStringLiteral("_temp.gbk")) + ": " +
                                reason + "\n");
    QCOMPARE(ServerFixture::clientsDigest(database), before);
}

void TestCliEncryption::nameAndKeysAgree_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withKey");
    QTest::addColumn<QString>("message");
    QTest::newRow(".gbz.age without a key")
        << QStringLiteral("nokey.gbz.age") << false
        << QStringLiteral("Une sauvegarde .age est chiffrée : donnez la clé publique de son "
                          "destinataire (--encrypt-to ou --recipients-file)");
    // Only the start of the message is listed; it ends in a colon because more text follows, and
    // `nameAndKeysAgree` checks it with `startsWith`.
    QTest::newRow("a key for a .gbz") << QStringLiteral("key.gbz") << true
                                      << QStringLiteral("Une sauvegarde chiffrée se nomme "
                                                        ".gbz.age ou .gbk.age : ");
}

// The name says whether the backup is encrypted: nothing is written otherwise.
void TestCliEncryption::nameAndKeysAgree() {
    QFETCH(QString, name);
    QFETCH(bool, withKey);
    QFETCH(QString, message);
    QStringList arguments{"backup", "--database", sourceDb, "--output", file(name)};
    if (withKey)
        arguments << "--encrypt-to" << publicKey;
    CliRun backup(arguments);
    QVERIFY2(backup.finish(), qPrintable(backup.report()));
    QCOMPARE(backup.status(), 1);
    QVERIFY2(backup.err().startsWith(message), qPrintable(backup.report()));
    // The row names are used by no other test here and the folder is fresh, so a file at this path
    // could only come from the refused run.
    QVERIFY(!QFile::exists(file(name)));
}

void TestCliEncryption::verifiedBackups_data() {
    QTest::addColumn<QString>("backupIdentity"); // none, mine, or another recipient's
    QTest::addColumn<bool>("verified");
    QTest::addColumn<bool>("readBackWithFileKey");
    // With no identity given, the read-back must use the key held in memory, hence the last column
    // is true; in the next row the identity does that work and the log line must be absent.
    QTest::newRow("no identity on the machine") << QString() << true << true;
    QTest::newRow("the recipient's identity") << QStringLiteral("mine") << true << false;
    QTest::newRow("another recipient's identity") << QStringLiteral("other") << false << false;
}

// The proof restores what was stored: with the recipient's identity when it
// is on the machine, otherwise with the key the encryption kept in memory,
// which the log says; an identity that does not open the backup fails it.
void TestCliEncryption::verifiedBackups() {
    QFETCH(QString, backupIdentity);
    QFETCH(bool, verified);
    QFETCH(bool, readBackWithFileKey);
    const QString target = file(QStringLiteral("verified.gbz.age"));
    // The rows share this file name. Without the removal, a backup left by an earlier row would
    // still be there when the last row checks that a failed verification leaves no file.
    QFile::remove(target);
    QStringList arguments{"backup", "--database",   sourceDb,  "--output",
                          target,   "--encrypt-to", publicKey, "--verify"};
    if (backupIdentity == QLatin1String("mine"))
        arguments << "--identity" << identity;
    if (backupIdentity == QLatin1String("other")) {
        const QString other = file(QStringLiteral("verify-other-key.txt"));
        QVERIFY(!newIdentity(other).isEmpty());
        arguments << "--identity" << other;
    }
    CliRun backup(arguments);
    QVERIFY2(backup.finish(), qPrintable(backup.report()));
    QCOMPARE(backup.status(), verified ? 0 : 3); // 3: the verification failed
    // Comparing with the expected boolean checks both cases: the phrase must be present in the
    // first row and absent in the others.
    QCOMPARE(backup.out().contains(QStringLiteral("relue avec la clé du fichier")),
             readBackWithFileKey);
    if (!verified) {
        QVERIFY2(backup.err().contains(
                     QStringLiteral("le fichier chiffré ne s'ouvre avec aucune des clés données")),
                 qPrintable(backup.report()));
        // A backup that failed its verification must not remain under its final name, and there is
        // then nothing left to decrypt, so the row ends here.
        QVERIFY(!QFile::exists(target));
        return;
    }
    // The program's own verification is not the last word: `age` and `zstd` open the stored file
    // independently, and its rows are compared with the source.
    const QString plain = file(QStringLiteral("verified-opened-by-age.gbk"));
    QVERIFY(shell(QStringLiteral(R"(age -d -i "$1" "$2" | zstd -dcq > "$3")"),
                  {identity, target, plain}));
    QCOMPARE(restoredDigest(plain), sourceDigest);
}

// An empty `failure` marks the row that must succeed; the other rows hold a part of the message to
// look for.
void TestCliEncryption::passphraseOnTerminal_data() {
    QTest::addColumn<bool>("onTerminal");
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<QString>("failure");
    QTest::newRow("the passphrase") << true << QByteArray(passphrase) << QString();
    QTest::newRow("another passphrase")
        << true << QByteArray("une autre phrase") << "phrase secrète incorrecte";
    QTest::newRow("no terminal") << false << QByteArray()
                                 << "la sauvegarde est chiffrée par une phrase secrète, qui se "
                                    "tape sur un terminal : lancez la restauration depuis un "
                                    "terminal";
}

// A backup that `age -p` encrypted: the restore asks its passphrase on the
// terminal without echo, and refuses a wrong one or a run without terminal
// before the database is touched.
void TestCliEncryption::passphraseOnTerminal() {
    QFETCH(bool, onTerminal);
    QFETCH(QByteArray, typed);
    QFETCH(QString, failure);
    const QString gbz = file(QStringLiteral("for-passphrase.gbz"));
    const QString sealed = file(QStringLiteral("by-passphrase.gbz.age"));
    // The first row to run makes the sealed backup and later rows reuse it. Testing for the file,
    // rather than relying on the first row, lets a single row run alone.
    if (!QFile::exists(sealed)) {
        CliRun backup({"backup", "--database", sourceDb, "--output", gbz});
        QVERIFY2(backup.finish() && backup.status() == 0, qPrintable(backup.report()));
        // `age -p` reads its passphrase from the terminal and not from standard input, so it too
        // needs a terminal here.
        const TestProcess::TerminalRun age =
            TestProcess::onTerminal("age -e -p -o " + TestProcess::shellQuoted(sealed) + " " +
                                        TestProcess::shellQuoted(gbz),
                                    "passphrase", passphrase);
        QVERIFY2(age.status == 0, age.screen.constData());
    }
    const QString database = ServerFixture::freshPath(QStringLiteral("crypt_phrase.fdb"));
    ServerFixture::createDatabase(database, 25);
    // Taken before the restore, as the value expected again after a refusal.
    const QString before = ServerFixture::clientsDigest(database);

    const QStringList arguments{"restore", "--input", sealed, "--database", database};
    QString shown;
    // Neither 0 nor 1, so a status that was never set cannot pass the comparison below.
    int status = -1;
    if (onTerminal) {
        // The terminal run takes one shell line rather than a list of arguments, so the program's
        // path and each argument are quoted separately before being joined.
        QStringList words{TestProcess::shellQuoted(CliRun::program())};
        for (const QString& argument : arguments)
            words << TestProcess::shellQuoted(argument);
        const TestProcess::TerminalRun run = TestProcess::onTerminal(
            words.join(' '), "Phrase secrète", typed, CliRun::environment());
        // Proves that nothing was echoed. The check belongs in this branch: without a terminal
        // `typed` is empty, and `contains` is true for an empty array.
        QVERIFY(!run.screen.contains(typed));
        shown = QString::fromUtf8(run.screen);
        status = run.status;
    } else {
        // As under systemd: the run has no controlling terminal.
        CliRun run(arguments);
        QVERIFY2(run.finish(), qPrintable(run.report()));
        shown = run.err();
        status = run.status();
    }
    // Every string contains the empty string, so for the successful row this passes whatever is
    // shown, and the status and digest below decide.
    QVERIFY2(shown.contains(failure), qPrintable(shown));
    QCOMPARE(status, failure.isEmpty() ? 0 : 1);
    // Success must replace the 25-row database with the source's rows, while a refusal must leave
    // the earlier digest unchanged.
    QCOMPARE(ServerFixture::clientsDigest(database), failure.isEmpty() ? sourceDigest : before);
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCliEncryption)
#include "tst_cliencryption.moc"
