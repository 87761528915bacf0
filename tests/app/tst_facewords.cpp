// What each face says where the remedy is its own, under whatever sentence
// the workflow composed around the refusal: the command line names its
// options, the window its fields and never an option; everything else they
// say alike. Real operations against the real server, and a store address
// where nothing answers.
#include "RecordingObserver.h"
#include "ServerFixture.h"
#include "ServerLogin.h"
#include "TestFiles.h"
#include "app/WindowFailureText.h"
#include "backupzip/age/AgeIdentity.h"
#include "cli/CommandWords.h"
#include "cli/ConsoleObserver.h"
#include "cli/FailureText.h"
#include "workflow/BackupOperation.h"
#include "workflow/RestoreOperation.h"

#include <QDir>
#include <QTcpServer>
#include <QtTest>

#include <functional>
#include <sstream>

using Operation = std::function<void(OperationObserver&)>;
// Lets a data row carry the operation itself as a column, for refusals() to run later.
Q_DECLARE_METATYPE(Operation)

namespace {

// The two faces' texts of what `operation` threw.
struct Said {
    QString commandLine;
    QString window;
};

// Both texts come from the same exception, so the operation runs once and the faces cannot differ
// because of two separate runs. When nothing is thrown both texts stay empty, and refusals() then
// fails because the expected words are not found.
Said saidOf(const Operation& operation) {
    RecordingObserver observer;
    try {
        operation(observer);
    } catch (const std::exception& e) {
        return {QString::fromStdString(FailureText::of(e)), WindowFailureText::of(e)};
    }
    return {};
}

// A loopback port where nothing listens.
int closedPort() {
    // The system picks a free port, and the server's destructor closes it on return, leaving an
    // address that refuses connections. The result is 0 when listening failed.
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost) ? server.serverPort() : 0;
}

} // namespace

// initTestCase fills the three members, and QtTest calls the data functions after it, so
// refusals_data can copy them into its rows. undoOfACutRestore uses none of them: it compares
// texts only.
class TestFaceWords : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void refusals_data();
    void refusals();
    void undoOfACutRestore_data();
    void undoOfACutRestore();

private:
    QString filesDir;
    QString sourceDb;
    QString encrypted;
};

void TestFaceWords::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    ServerFixture::useServerWritableDataHome(QStringLiteral("face-words-data"));
    filesDir = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("face-words-files"));
    QVERIFY(TestFiles::freshSharedFolder(filesDir));
    sourceDb = ServerFixture::freshPath(QStringLiteral("face_words.fdb"));
    ServerFixture::createDatabase(sourceDb, 30);
    encrypted = QDir(filesDir).filePath(QStringLiteral("encrypted.gbz.age"));
    BackupRequest backup{serverLogin(), utf8(sourceDb), utf8(encrypted), false};
    // Only the public half is kept and the identity is dropped at once, so nothing here can open
    // this backup. The tests only need a restore of it to be refused for lack of a key.
    backup.keys.recipients.push_back(AgeIdentity::generate().recipient());
    RecordingObserver observer;
    BackupOperation::run(backup, observer);
    qputenv("AWS_ACCESS_KEY_ID", "face-words");
    qputenv("AWS_SECRET_ACCESS_KEY", "face-words");
}

// Each row pairs an operation bound to fail with the words each face must use for the remedy. The
// lambdas capture by value, because they run in refusals(), when this function's variables are
// gone.
void TestFaceWords::refusals_data() {
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("commandLineWords");
    QTest::addColumn<QString>("windowWords");
    const ServiceLogin login = serverLogin();
    const std::string database = utf8(sourceDb);
    const std::string folder = utf8(filesDir);
    const std::string source = utf8(encrypted);
    QTest::newRow("encrypted backup restored without a key")
        << Operation([=](OperationObserver& observer) {
               const std::string target =
                   utf8(ServerFixture::freshPath(QStringLiteral("face_words_restored.fdb")));
               RestoreOperation::run({login, source, target, false}, observer);
           })
        << "la sauvegarde est chiffrée : il faut la clé qui l'ouvre (--identity)"
        << "la sauvegarde est chiffrée : il faut la clé qui l'ouvre (champ « Clé age »)";
    QTest::newRow(".age named without a recipient")
        << Operation([=](OperationObserver& observer) {
               // The name ends in .age but the request holds no recipient, and that contradiction
               // is what gets refused.
               BackupOperation::run({login, database, folder + "/plain.gbz.age", false}, observer);
           })
        << "donnez la clé publique de son destinataire (--encrypt-to ou --recipients-file)"
        << "donnez la clé publique de son destinataire (champ « Chiffrer pour »)";
    // The port is chosen while the rows are built, and the row keeps the finished address.
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(closedPort());
    QTest::newRow("store out of reach") << Operation([=](OperationObserver& observer) {
        BackupRequest request{login, database, "s3://face-words/base.gbz", false};
        request.store.endpoint = endpoint;
        BackupOperation::run(request, observer);
    }) << "vérifiez son adresse (AWS_ENDPOINT_URL ou --endpoint) et le réseau"
                                        << "vérifiez son adresse (AWS_ENDPOINT_URL) et le réseau";
    QTest::newRow("password too long for the server")
        << Operation([=](OperationObserver& observer) {
               // 256 bytes is one more than the 255 allowed. The remedy names neither an option
               // nor a field, so both faces must say the same.
               BackupOperation::run({{login.server, login.user, std::string(256, 'p')},
                                     database,
                                     folder + "/long-password.gbz",
                                     false},
                                    observer);
           })
        << "Texte trop long pour le mot de passe : 256 octets, 255 au plus"
        << "Texte trop long pour le mot de passe : 256 octets, 255 au plus";
}

void TestFaceWords::refusals() {
    QFETCH(Operation, operation);
    QFETCH(QString, commandLineWords);
    QFETCH(QString, windowWords);
    const Said said = saidOf(operation);
    QVERIFY2(said.commandLine.contains(commandLineWords), qPrintable(said.commandLine));
    // Putting the window's words in place of the command line's must give the window's whole text.
    // For instance, with (--identity) turned into (champ « Clé age »), any other difference in the
    // sentence around it fails the test.
    QCOMPARE(QString(said.commandLine).replace(commandLineWords, windowWords), said.window);
    QVERIFY2(!said.window.contains(QLatin1String("--")), qPrintable(said.window));
}

// The expected words leave --server out when the server is localhost or empty, and carry it for
// any other. The last row's path has a blank, an apostrophe, double quotes and a dollar sign, each
// of which a shell would treat specially if it were not quoted.
void TestFaceWords::undoOfACutRestore_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("this machine's server")
        << "localhost"
        << "/var/lib/bases/clients.fdb"
        << QStringList{"saverestore", "undo", "--database", "/var/lib/bases/clients.fdb"};
    QTest::newRow("no server named")
        << ""
        << "clients" << QStringList{"saverestore", "undo", "--database", "clients"};
    QTest::newRow("another server, a path with blanks and quotes")
        << "127.0.0.1/3051"
        << "/data/l'été \"2024\"/base $1.fdb"
        << QStringList{"saverestore",    "undo",       "--server",
                       "127.0.0.1/3051", "--database", "/data/l'été \"2024\"/base $1.fdb"};
}

// The command line names the command that undoes the restore, which a shell
// reads back word for word, then the window's button; the window its button.
void TestFaceWords::undoOfACutRestore() {
    QFETCH(QString, server);
    QFETCH(QString, database);
    QFETCH(QStringList, words);
    std::ostringstream out;
    const ConsoleObserver console(out, false);
    const QString commandLine =
        QString::fromStdString(console.undoNamed(utf8(server), utf8(database)));
    const QString button = QStringLiteral("« Annuler la dernière restauration »");
    // Checks the frame first, because the cut below counts on it: an opening quote mark and blank,
    // the command, then the closing mark, "ou" and the button.
    QVERIFY2(commandLine.startsWith(QStringLiteral("« ")) &&
                 commandLine.endsWith(" » ou " + button),
             qPrintable(commandLine));
    // The 8 is the 2 characters before the command plus the 6 of " » ou " after it. A command of
    // 50 characters makes a text of 58 plus the button's length, and the subtraction gives back
    // 50.
    const QString command = commandLine.mid(2, commandLine.size() - 8 - button.size());
    // Comparing the split words, not the text, leaves the way of quoting free as long as the words
    // read back the same.
    QCOMPARE(CommandWords::split(command), std::optional(words));
    // An observer other than the console gives the button alone, with no command before it.
    const RecordingObserver window;
    QCOMPARE(QString::fromStdString(window.undoNamed(utf8(server), utf8(database))), button);
}

// Both faces' texts are composed without opening a window, so no display is needed.
QTEST_GUILESS_MAIN(TestFaceWords)
#include "tst_facewords.moc"
