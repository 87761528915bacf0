/*
 * Gives tests a Firebird server to work on: the connection values are read from the environment at
 * each call, and databases, queries and backups are made by running isql-fb and gbak as child
 * processes. The tools get paths as the server names them, while old files are removed under the
 * name this machine uses, so both data folders of a TestServer must be one folder. A tool that
 * reports an error makes the call throw, whereas the server check and the folder set-up answer by
 * a return value or a warning.
 */
#include "ServerFixture.h"

#include "TestFiles.h"
#include "TestProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpSocket>

#include <stdexcept>

namespace {

// An unset variable gives an empty string, which unavailableReason() takes as missing.
QString env(const char* name) {
    return QProcessEnvironment::systemEnvironment().value(QString::fromLatin1(name));
}

// Runs `program` with the login of `target` in ISC_USER and ISC_PASSWORD, out
// of its command line.
QString run(const QString& program, const QStringList& args, const QByteArray& input,
            const TestServer& target) {
    QProcess process;
    // Setting an environment replaces the whole of it, so the login is added to a copy of this
    // process's own; PATH and the rest still reach the tool.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ISC_USER"), target.user);
    environment.insert(QStringLiteral("ISC_PASSWORD"), target.password);
    process.setProcessEnvironment(environment);
    process.start(program, args);
    // A program that never started has a normal exit status, code 0 and no error text, so the
    // check after the run would take it for a success.
    if (!process.waitForStarted())
        throw std::runtime_error(("cannot start " + program).toStdString());
    process.write(input);
    // The end of input is what makes isql stop after the script; with the channel open it would
    // wait for more statements.
    process.closeWriteChannel();
    process.waitForFinished(300000);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // Text on standard error counts as a failure even with exit code 0, so an error the tool only
    // prints still stops the test.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
        !err.trimmed().isEmpty())
        throw std::runtime_error((program + " failed: " + err + out).toStdString());
    return out;
}

// Doubles each quote inside the text, as SQL wants: d'ici becomes 'd''ici'.
QString sqlLiteral(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

// The data folder stands twice because both sides use one name for it, so hostPath() gives back
// the path it was given.
TestServer ServerFixture::testServer() {
    return {server(),
            user(),
            password(),
            dataDir(),
            dataDir(),
            QStringLiteral("SR_TEST_SERVER, SR_TEST_USER, "
                           "SR_TEST_PASSWORD and SR_TEST_DIR")};
}

QString ServerFixture::server() {
    return env("SR_TEST_SERVER");
}
QString ServerFixture::user() {
    return env("SR_TEST_USER");
}
QString ServerFixture::password() {
    return env("SR_TEST_PASSWORD");
}
QString ServerFixture::dataDir() {
    return env("SR_TEST_DIR");
}
QString ServerFixture::testDatabase() {
    return env("SR_TEST_DB");
}

// With the server "localhost/3051" this is "LOCALHOST/3051"; with no port in the name it ends in
// 3050.
QString ServerFixture::otherName() {
    return QStringLiteral("LOCALHOST/%1").arg(testServer().port());
}

// Only the exact value "4" selects 4; an unset variable or other text means 3.
int ServerFixture::firebirdLine() {
    return env("SR_TEST_FIREBIRD") == QLatin1String("4") ? 4 : 3;
}

// Looks at the settings first, so that a missing one is named instead of showing up as a failed
// connection. It opens a TCP connection but does not log in: a wrong password passes here and
// fails in the first tool run.
QString ServerFixture::unavailableReason(const TestServer& target) {
    if (target.server.isEmpty() || target.user.isEmpty() || target.password.isEmpty() ||
        target.dataDir.isEmpty() || target.hostDataDir.isEmpty())
        return QStringLiteral("%1 are not set: run the tests through scripts/test.sh")
            .arg(target.variables);
    QTcpSocket socket;
    socket.connectToHost(target.host(), target.port());
    if (!socket.waitForConnected(3000))
        return QStringLiteral("The Firebird server at %1:%2 cannot be reached: %3")
            .arg(target.host())
            .arg(target.port())
            .arg(socket.errorString());
    return {};
}

QString ServerFixture::isql(const QString& database, const QString& sql, const TestServer& target) {
    // SET NAMES has to come before CONNECT, because it sets the character set of connections made
    // after it.
    QByteArray script = "SET NAMES UTF8;\n";
    // The script gets a line such as CONNECT 'localhost/3051:/data/a.fdb'; with no login in it,
    // since run() passes that through the environment.
    if (!database.isEmpty())
        script += "CONNECT " + sqlLiteral(target.server + ':' + database).toUtf8() + ";\n";
    script += sql.toUtf8();
    return run(QStringLiteral("isql-fb"), {"-q"}, script, target);
}

// The rows depend on their number alone, so two databases with the same count hold the same data.
// Row 1 has the amount 1.25 and the date 2000-01-02; row 300 has no padding in its notes, as
// MOD(300, 300) is 0, and holds just "300". With 0 rows the table stays empty.
void ServerFixture::createDatabase(const QString& path, int rows, const TestServer& target) {
    // CREATE DATABASE refuses a file that exists, so the old one goes first.
    QFile::remove(target.hostPath(path));
    const QString sql =
        QStringLiteral(R"(CREATE DATABASE %1 PAGE_SIZE 4096 DEFAULT CHARACTER SET UTF8;
CREATE TABLE CLIENTS (ID INTEGER NOT NULL PRIMARY KEY, DESIGNATION VARCHAR(80) NOT NULL,
  CREATED DATE, AMOUNT NUMERIC(15, 2), NOTES BLOB SUB_TYPE TEXT);
CREATE INDEX CLIENTS_DESIGNATION ON CLIENTS (DESIGNATION);
SET TERM ^;
EXECUTE BLOCK AS DECLARE I INTEGER = 1;
BEGIN
  WHILE (I <= %2) DO BEGIN
    INSERT INTO CLIENTS VALUES (:I, 'Client n° ' || :I || ' été',
      DATEADD(:I DAY TO DATE '2000-01-01'), :I * 1.25, LPAD('', MOD(:I, 300), 'notes ') || :I);
    I = I + 1;
  END
END^
SET TERM ;^
COMMIT;
)")
            .arg(sqlLiteral(target.server + ':' + path))
            .arg(rows);
    // No database name, as the script makes its own and is connected to it from then on.
    isql(QString(), sql, target);
}

// The sums do not depend on the order of the rows, and hashing the text together with ID shows two
// rows that swapped texts. MOD keeps each hash small enough for thousands of them to fit a BIGINT.
// isql prints headings above the values, so the last line is taken, after trimming the line ends
// that would make it empty; simplified() then reduces the column padding to single spaces.
QString ServerFixture::clientsDigest(const QString& database, const TestServer& target) {
    return isql(database,
                // Firebird 4.0 sums into INT128, which isql of the 3.0 client
                // cannot show: the sums as 3.0 makes them.
                QStringLiteral("SELECT COUNT(*), CAST(SUM(AMOUNT) AS NUMERIC(18, 2)), "
                               "MIN(CREATED), MAX(CREATED), "
                               "CAST(SUM(MOD(HASH(DESIGNATION || ID), 1000000007)) AS BIGINT), "
                               "CAST(SUM(MOD(HASH(NOTES), 1000000007)) AS BIGINT) FROM CLIENTS;\n"),
                target)
        .trimmed()
        .split(QLatin1Char('\n'))
        .last()
        .simplified();
}

void ServerFixture::gbakBackup(const QString& database, const QString& backupFile,
                               const TestServer& target) {
    // With -se the server does the work, so both paths are opened there and the backup file must
    // lie where the server account can write.
    run(QStringLiteral("gbak"),
        {"-b", "-g", "-l", "-nt", "-se", target.server + ":service_mgr", database, backupFile}, {},
        target);
}

// The variable holds for this process and the children it starts later, so call this before the
// code under test looks for its data folder. It is set even when the script fails, which only
// gives a warning.
QString ServerFixture::useServerWritableDataHome(const QString& name) {
    const QString dataHome = QDir(dataDir()).filePath(name);
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).baseName();
    if (!makeServerWorkFolder(dataHome, program))
        qWarning("scripts/server-work-folder.sh failed on %s", qPrintable(dataHome));
    qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    return QDir(dataHome).filePath(program);
}

bool ServerFixture::makeServerWorkFolder(const QString& dataHome, const QString& program) {
    // The script runs only once the parent folder exists, and its messages go straight to the
    // test's own output.
    return QDir().mkpath(QFileInfo(dataHome).path()) &&
           TestProcess::run(QStringLiteral(SR_SOURCE_DIR "/scripts/server-work-folder.sh"),
                            {dataHome, program}, 30000, QProcess::ForwardedChannels) == 0;
}

// The path is returned under the server's name but cleared under this machine's; having no file to
// remove is no error.
QString ServerFixture::freshPath(const QString& fileName, const TestServer& target) {
    const QString path = target.serverPath(fileName);
    QFile::remove(target.hostPath(path));
    return path;
}
