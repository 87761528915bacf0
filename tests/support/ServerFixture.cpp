#include "ServerFixture.h"

#include "TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpSocket>

#include <stdexcept>

namespace {

QString env(const char* name) {
    return QProcessEnvironment::systemEnvironment().value(QString::fromLatin1(name));
}

QString run(const QString& program, const QStringList& args, const QByteArray& input) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted())
        throw std::runtime_error(("cannot start " + program).toStdString());
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(300000);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
        !err.trimmed().isEmpty())
        throw std::runtime_error((program + " failed: " + err + out).toStdString());
    return out;
}

QString sqlLiteral(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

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

QString ServerFixture::unavailableReason() {
    if (server().isEmpty() || user().isEmpty() || password().isEmpty() || dataDir().isEmpty())
        return QStringLiteral("SR_TEST_SERVER, SR_TEST_USER, SR_TEST_PASSWORD and SR_TEST_DIR are "
                              "not set: run the tests through scripts/test.sh");
    QTcpSocket socket;
    socket.connectToHost(server(), 3050);
    if (!socket.waitForConnected(3000))
        return QStringLiteral("The Firebird server at %1:3050 cannot be reached: %2")
            .arg(server(), socket.errorString());
    return {};
}

QString ServerFixture::isql(const QString& database, const QString& sql) {
    QStringList args{"-q", "-user", user(), "-password", password()};
    QByteArray script = "SET NAMES UTF8;\n";
    if (!database.isEmpty())
        script += "CONNECT " + sqlLiteral(server() + ':' + database).toUtf8() + ";\n";
    script += sql.toUtf8();
    return run(QStringLiteral("isql-fb"), args, script);
}

void ServerFixture::createDatabase(const QString& path, int rows) {
    QFile::remove(path);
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
            .arg(sqlLiteral(server() + ':' + path))
            .arg(rows);
    isql(QString(), sql);
}

QString ServerFixture::clientsDigest(const QString& database) {
    return isql(database,
                QStringLiteral("SELECT COUNT(*), SUM(AMOUNT), MIN(CREATED), MAX(CREATED), "
                               "SUM(MOD(HASH(DESIGNATION || ID), 1000000007)), "
                               "SUM(MOD(HASH(NOTES), 1000000007)) FROM CLIENTS;\n"))
        .trimmed()
        .split(QLatin1Char('\n'))
        .last()
        .simplified();
}

void ServerFixture::gbakBackup(const QString& database, const QString& backupFile) {
    run(QStringLiteral("gbak"),
        {"-b", "-g", "-l", "-nt", "-se", server() + ":service_mgr", "-user", user(), "-pass",
         password(), database, backupFile},
        {});
}

QString ServerFixture::useServerWritableDataHome(const QString& name) {
    const QString dataHome = QDir(dataDir()).filePath(name);
    const QString workFolder =
        QDir(dataHome).filePath(QFileInfo(QCoreApplication::applicationFilePath()).baseName());
    QDir().mkpath(workFolder);
    for (const QString& folder : {dataHome, workFolder})
        QFile::setPermissions(folder, TestFiles::Everyone);
    qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    return workFolder;
}

QString ServerFixture::freshPath(const QString& fileName) {
    const QString path = QDir(dataDir()).filePath(fileName);
    QFile::remove(path);
    return path;
}
