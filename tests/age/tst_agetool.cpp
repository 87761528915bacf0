// The library against Debian's age and age-keygen, both ways: files, keys, key files and
// passphrases. age reads a passphrase from a terminal only: script(1) gives it one.
#include "AgeTestFiles.h"
#include "TestProcess.h"

#include "backupzip/age/AgeIdentity.h"
#include "backupzip/age/AgeKeyFile.h"

#include <QtTest>

using namespace AgeTestFiles;
using TestProcess::shellQuoted;

namespace {

// The tests compare exitCode with 0 and show err when it differs. out holds raw bytes, since age
// writes the plaintext there when it gets no -o.
struct ToolRun {
    int exitCode = -1;
    QByteArray out{};
    QByteArray err{};
};

// Runs `program` to its end; exitCode -1 when it does not start, crashes or takes a minute.
ToolRun runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // Ends the program's standard input, so a tool that reads it meets the end of file at once
    // instead of waiting until the minute is over.
    process.closeWriteChannel();
    ToolRun run;
    // Waiting also drains both pipes into QProcess's buffers, so a plaintext of about 1 MB cannot
    // block the child on a full pipe. A program still running after the minute is killed when
    // `process` is destroyed on return.
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    // Read whatever the outcome: a failed run still gives its error text to the test's message.
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// An unreadable file gives a text of its own rather than an empty array, so it cannot pass for a
// file that is there and empty.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Replaces what the file held, since the tests and their data rows reuse the same names. The file
// is closed on return, so its bytes are there for the tool started next. A failed check leaves
// this helper only: QtTest marks the test as failed, but the caller runs on.
void writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(data), data.size());
}

// The rows shared by both file tests: 12 in all, seven sizes given whole and the five above one
// byte also in pieces. The sizes lie just below, on and just above `chunk`, where the last chunk
// is nearly full, full, or followed by a single byte.
void sizesAndPieces() {
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<qsizetype>("piece");
    const QList<std::pair<const char*, qsizetype>> sizes = {{"empty", 0},
                                                            {"one byte", 1},
                                                            {"a chunk less one", chunk - 1},
                                                            {"one chunk", chunk},
                                                            {"a chunk and one", chunk + 1},
                                                            {"three chunks", 3 * chunk},
                                                            {"about 1 MB", 1'000'003}};
    for (const auto& [name, size] : sizes) {
        QTest::addRow("%s, whole", name) << size << whole;
        // Sizes 0 and 1 cannot be cut any further, so they get no second row. 1'000'003 bytes in
        // pieces of 1000 end with a piece of 3. The cast is needed because QtTest checks at run
        // time that a value has exactly its column's type.
        if (size > 1)
            QTest::addRow("%s, pieces of 1000", name) << size << qsizetype(1000);
    }
}

} // namespace

// QtTest runs every test on one object, after initTestCase, so the folder, our key and the
// identity files are shared. Files such as ours.age, age.age and plain are written over by each
// test that uses them; a test must write its own before reading it.
class TestAgeTool : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void ourFileOpensWithAge_data();
    void ourFileOpensWithAge();
    void ageFileOpensWithUs_data();
    void ageFileOpensWithUs();
    void eachOfSeveralRecipientsOpens();
    void identitiesBothWays();
    void passphraseOursToAge();
    void passphraseAgeToOurs();

private:
    QString path(const QString& name) const { return dir.filePath(name); }
    // Takes the file's first identity, through our own key file parser; it serves for oursFile
    // too.
    AgeIdentity keygenIdentity(const QString& file) const;

    QTemporaryDir dir;
    // A new key for each run, made with the object and so before initTestCase writes it to
    // oursFile.
    const AgeIdentity ours = AgeIdentity::generate();
    // Identity files: ours written as age-keygen writes one, and two of age-keygen.
    QString oursFile;
    // keygenFile is the second key wherever two are used; otherKeygenFile is the third, for
    // eachOfSeveralRecipientsOpens alone.
    QString keygenFile;
    QString otherKeygenFile;
};

// When a check fails here QtTest runs none of the tests, so a missing tool is reported once, by
// name, and not as a failure of each test.
void TestAgeTool::initTestCase() {
    for (const char* tool : {"age", "age-keygen", "script"})
        QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(),
                 qPrintable(QString("%1 is missing (scripts/packages.txt)").arg(tool)));
    QVERIFY(dir.isValid());
    oursFile = path("ours.txt");
    writeFile(oursFile, "# public key: " + QByteArray::fromStdString(ours.recipient().text()) +
                            "\n" + QByteArray::fromStdString(ours.text()) + "\n");
    keygenFile = path("keygen.txt");
    otherKeygenFile = path("keygen-other.txt");
    // age-keygen does not write over an existing file; the new temporary folder ensures that
    // neither name is taken.
    for (const QString& file : {keygenFile, otherKeygenFile})
        QCOMPARE(runTool("age-keygen", {"-o", file}).exitCode, 0);
}

AgeIdentity TestAgeTool::keygenIdentity(const QString& file) const {
    return AgeKeyFile::identities(contentOf(file).toStdString()).at(0);
}

void TestAgeTool::ourFileOpensWithAge_data() {
    sizesAndPieces();
}

// Encrypted by us to our key and age-keygen's: `age -d -i` opens it with either.
void TestAgeTool::ourFileOpensWithAge() {
    QFETCH(qsizetype, size);
    QFETCH(qsizetype, piece);
    const QByteArray plain = randomBytes(size);
    // One file for two recipients: the loop below then gives age one identity at a time, so each
    // must open it alone.
    AgeEncryptor encryptor({ours.recipient(), keygenIdentity(keygenFile).recipient()});
    writeFile(path("ours.age"), encrypted(encryptor, plain, piece));

    for (const QString& identity : {oursFile, keygenFile}) {
        const ToolRun run = runTool("age", {"-d", "-i", identity, path("ours.age")});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QVERIFY(run.out == plain);
    }
}

void TestAgeTool::ageFileOpensWithUs_data() {
    sizesAndPieces();
}

// Encrypted by `age -e -r` to both keys: each opens it here.
void TestAgeTool::ageFileOpensWithUs() {
    QFETCH(qsizetype, size);
    QFETCH(qsizetype, piece);
    const QByteArray plain = randomBytes(size);
    writeFile(path("plain"), plain);
    const QString other = QString::fromStdString(keygenIdentity(keygenFile).recipient().text());
    const ToolRun run = runTool("age", {"-e", "-r", QString::fromStdString(ours.recipient().text()),
                                        "-r", other, "-o", path("age.age"), path("plain")});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QByteArray sealed = contentOf(path("age.age"));

    // Each decryptor holds a single identity, so the other key cannot hide one that fails.
    for (const AgeIdentity& identity : {ours, keygenIdentity(keygenFile)}) {
        AgeDecryptor decryptor({identity});
        const Decrypted result = decrypted(decryptor, sealed, piece);
        // Compared before the content, so that a failure shows the refusal's own text. It matters
        // most for the empty file, where an empty plaintext alone would prove little.
        QCOMPARE(result.refusal, QString());
        QVERIFY(result.plain == plain);
        QVERIFY(decryptor.opened());
    }
}

// One recipients file for both tools: three keys, comments, a blank line.
void TestAgeTool::eachOfSeveralRecipientsOpens() {
    const QList<AgeIdentity> identities = {ours, keygenIdentity(keygenFile),
                                           keygenIdentity(otherKeygenFile)};
    // The same bytes go to age through -R and to AgeKeyFile::recipients below, so both parsers
    // meet the comment and the blank line after each key.
    QByteArray recipientsFile = "# the administrators\n";
    for (const AgeIdentity& identity : identities)
        recipientsFile += QByteArray::fromStdString(identity.recipient().text()) + "\n\n";
    writeFile(path("recipients.txt"), recipientsFile);
    // Two full chunks and a last one of 17 bytes.
    const QByteArray plain = randomBytes(2 * chunk + 17);
    writeFile(path("plain"), plain);

    const ToolRun run =
        runTool("age", {"-e", "-R", path("recipients.txt"), "-o", path("age.age"), path("plain")});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    for (const AgeIdentity& identity : identities) {
        AgeDecryptor decryptor({identity});
        QVERIFY(decrypted(decryptor, contentOf(path("age.age"))).plain == plain);
    }

    // A key missed by our parser would show below, as age failing with that key's identity file.
    AgeEncryptor encryptor(AgeKeyFile::recipients(recipientsFile.toStdString()));
    writeFile(path("ours.age"), encrypted(encryptor, plain));
    for (const QString& identity : {oursFile, keygenFile, otherKeygenFile}) {
        const ToolRun decryption = runTool("age", {"-d", "-i", identity, path("ours.age")});
        QVERIFY2(decryption.exitCode == 0, decryption.err.constData());
        QVERIFY(decryption.out == plain);
    }
}

// age-keygen reads our identity's public key as we do, and we read its identities so.
void TestAgeTool::identitiesBothWays() {
    for (const QString& file : {oursFile, keygenFile}) {
        const ToolRun run = runTool("age-keygen", {"-y", file});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        // age-keygen derives the public key from the file by itself and we derive it through
        // keygenIdentity; trimmed() drops the line end it prints.
        QCOMPARE(run.out.trimmed(),
                 QByteArray::fromStdString(keygenIdentity(file).recipient().text()));
    }
    // age-keygen writes its public key in a comment of the file.
    const QByteArray keygen = contentOf(keygenFile);
    QVERIFY(keygen.contains("# public key: " + QByteArray::fromStdString(
                                                   keygenIdentity(keygenFile).recipient().text())));
}

void TestAgeTool::passphraseOursToAge() {
    const QByteArray passphrase = "une phrase à taper, été comme hiver";
    const QByteArray plain = randomBytes(chunk + 1000);
    // A small work factor: age takes any, up to its own bound.
    AgeEncryptor encryptor = AgeEncryptor::withPassphrase(passphrase.toStdString(), 12);
    writeFile(path("ours.age"), encrypted(encryptor, plain, 4096));

    // The command is one shell line, not a list of arguments, so each path has to be quoted. -o
    // sends the plaintext to a file, because the terminal carries the prompt.
    const TestProcess::TerminalRun run = TestProcess::onTerminal(
        "age -d -o " + shellQuoted(path("back")) + " " + shellQuoted(path("ours.age")),
        "passphrase", passphrase);
    QVERIFY2(run.status == 0, run.screen.constData());
    QVERIFY(contentOf(path("back")) == plain);
}

// age's own work factor (2^18); a wrong passphrase is told apart from a changed file.
void TestAgeTool::passphraseAgeToOurs() {
    const QByteArray passphrase = "une phrase à taper, été comme hiver";
    const QByteArray plain = randomBytes(chunk + 1000);
    writeFile(path("plain"), plain);
    // Removes what an earlier test left, so the file read below can only come from this run of
    // age.
    QFile::remove(path("age.age"));
    const TestProcess::TerminalRun run = TestProcess::onTerminal(
        "age -e -p -o " + shellQuoted(path("age.age")) + " " + shellQuoted(path("plain")),
        "passphrase", passphrase);
    QVERIFY2(run.status == 0, run.screen.constData());
    const QByteArray sealed = contentOf(path("age.age"));
    // The header must show a passphrase stanza, at the start of a line: proof that age sealed the
    // file with the phrase and not for a key.
    QVERIFY(sealed.contains("\n-> scrypt "));

    AgeDecryptor decryptor = AgeDecryptor::withPassphrase(passphrase.toStdString());
    const Decrypted result = decrypted(decryptor, sealed);
    QCOMPARE(result.refusal, QString());
    QVERIFY(result.plain == plain);

    // The right phrase with a full stop added. It goes to a new decryptor, and the refusal must be
    // the exact sentence for a wrong passphrase.
    AgeDecryptor wrong = AgeDecryptor::withPassphrase("une phrase à taper, été comme hiver.");
    QCOMPARE(decrypted(wrong, sealed).refusal, QString("phrase secrète incorrecte"));
}

QTEST_GUILESS_MAIN(TestAgeTool)
#include "tst_agetool.moc"
