// The files the program reads of the user's (the password, the master code,
// keys, recipients, the store's credentials), named on the command line: a
// named pipe, a device or a huge file is refused at once, in words that name
// it, and the program never waits on it nor fills its memory.
#include "CliRun.h"
#include "ServerFixture.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace TestFiles;

// initTestCase makes a pipe and an oversized file once, and both tests name them by kind. A kind
// that starts with a slash is used as a path as it stands, and another is looked up in the scratch
// folder. The databases named are under /nowhere, so a refusal that names the file must come
// before any use of a database.
class TestCliFiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void refusedAtOnce_data();
    void refusedAtOnce();
    void storeCredentialsRefusedAtOnce_data();
    void storeCredentialsRefusedAtOnce();

private:
    QTemporaryDir scratch;
};

void TestCliFiles::initTestCase() {
    QVERIFY(scratch.isValid());
    // Opening a pipe that has no writer blocks a plain reader, which is how a program that opened
    // it without care would hang. Mode 0600 keeps access rights from being the reason for the
    // refusal.
    QVERIFY(::mkfifo(QFile::encodeName(scratch.filePath("fifo")).constData(), 0600) == 0);
    QFile huge(scratch.filePath("huge"));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    // Growing the file by resize gives it a length of 8388608 bytes without the test writing that
    // much content.
    QVERIFY(huge.resize(8 * 1024 * 1024));
    huge.close();
    // Owner-only rights leave the size as the one thing to refuse, since a secret file readable by
    // others is refused for that instead.
    QVERIFY(QFile::setPermissions(huge.fileName(), QFile::ReadOwner | QFile::WriteOwner));
}

void TestCliFiles::refusedAtOnce_data() {
    QTest::addColumn<QStringList>("arguments");
    // Where the file's name goes in them.
    QTest::addColumn<int>("at");
    // Holds the start of the expected message with the kind as its last word, for example "Le
    // fichier de la clé age fifo"; the test splits the two again.
    QTest::addColumn<QString>("which");
    const QStringList backup{"backup", "--database", "/nowhere/x.fdb", "--output"};
    const QStringList restore{"restore", "--database", "/nowhere/x.fdb", "--input"};
    // Each argument list ends with an empty string, the slot that the test overwrites with the
    // file's path, so the file option must stay last.
    const struct {
        const char* name;
        QStringList arguments;
        QString which;
    } options[] = {
        {"--password-file", backup + QStringList{"/nowhere/x.gbz", "--password-file", ""},
         "Le fichier du mot de passe "},
        {"--recipients-file", backup + QStringList{"/nowhere/x.gbz.age", "--recipients-file", ""},
         "Le fichier des destinataires "},
        {"--identity", restore + QStringList{"/nowhere/x.gbz.age", "--identity", ""},
         "Le fichier de la clé age "},
        {"--master-code-file",
         restore + QStringList{"/nowhere/x.gbz", "--no-index", "--master-code-file", ""},
         "Le fichier du code maître "},
    };
    for (const auto& option : options) {
        for (const char* kind : {"fifo", "/dev/zero", "huge"})
            QTest::addRow("%s %s", option.name, kind)
                << option.arguments << int(option.arguments.size() - 1)
                << option.which + QString::fromLatin1(kind);
    }
}

void TestCliFiles::refusedAtOnce() {
    QFETCH(QStringList, arguments);
    QFETCH(int, at);
    QFETCH(QString, which);
    // The last word is the kind: "Le fichier du mot de passe huge" gives "huge".
    const QString kind = which.section(QLatin1Char(' '), -1);
    const QString file = kind.startsWith(QLatin1Char('/')) ? kind : scratch.filePath(kind);
    arguments[at] = file;
    CliRun run(arguments);
    QVERIFY2(run.finish(30000), "the program waited on the file");
    QVERIFY2(run.status() != 0, qPrintable(run.report()));
    // Dropping the last word and adding the real path turns "Le fichier du mot de passe /dev/zero"
    // back into itself, while "fifo" becomes its full path in the scratch folder.
    const QString named = which.section(QLatin1Char(' '), 0, -2) + QLatin1Char(' ') + file;
    QVERIFY2(run.err().contains(named), qPrintable(run.report()));
    // The pipe and the device are refused for their type; the huge file is an ordinary one, so its
    // size has to be the reason given.
    QVERIFY2(run.err().contains(kind == QLatin1String("huge")
                                    ? QStringLiteral(" est trop grand ")
                                    : QStringLiteral(" n'est pas un fichier ordinaire")),
             qPrintable(run.report()));
}

void TestCliFiles::storeCredentialsRefusedAtOnce_data() {
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("kind");
    for (const char* variable : {"AWS_SHARED_CREDENTIALS_FILE", "AWS_CONFIG_FILE"})
        for (const char* kind : {"fifo", "/dev/zero", "huge"})
            QTest::addRow("%s %s", variable, kind) << variable << kind;
}

// The store's credentials and settings, read by AWS's conventions.
void TestCliFiles::storeCredentialsRefusedAtOnce() {
    QFETCH(QString, variable);
    QFETCH(QString, kind);
    const QString file = kind.startsWith(QLatin1Char('/')) ? kind : scratch.filePath(kind);
    QProcessEnvironment environment = CliRun::environment();
    environment.insert(variable, file);
    CliRun run({"backup", "--database", "/nowhere/x.fdb", "--output", "s3://bucket/x.gbz"},
               environment);
    QVERIFY2(run.finish(30000), "the program waited on the file");
    QVERIFY2(run.status() != 0, qPrintable(run.report()));
    QVERIFY2(run.err().contains("Le fichier " + file +
                                (kind == QLatin1String("huge") ? " est trop grand "
                                                               : " n'est pas un fichier ordinaire")),
             qPrintable(run.report()));
}

QTEST_GUILESS_MAIN(TestCliFiles)
#include "tst_clifiles.moc"
