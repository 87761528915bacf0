#pragma once

#include "TestServer.h"

#include <QString>
#include <QStringList>

// How a test reaches the real Firebird server that scripts/test.sh started.
// Everything comes from the environment that script sets; nothing is skipped
// when the server is missing: the test fails and says why. The functions
// that take a TestServer reach the test server unless given another one
// (RemoteServer::server()).
class ServerFixture {
public:
    // SR_TEST_SERVER, SR_TEST_USER, SR_TEST_PASSWORD and SR_TEST_DIR, which
    // the server and this machine name alike.
    static TestServer testServer();
    static QString server();
    static QString user();
    static QString password();
    // A folder the server account can read and write.
    static QString dataDir();
    // The database the set-up script created (5000 rows in CLIENTS).
    static QString testDatabase();

    // Another name of the test server, which means it without asking a name
    // service: "LOCALHOST/" and its port.
    static QString otherName();

    // The line of the servers under test: 4 when scripts/on-firebird4.sh runs
    // the test (SR_TEST_FIREBIRD), else 3.
    static int firebirdLine();

    // Empty when the server answers; otherwise the reason, for QFAIL.
    static QString unavailableReason(const TestServer& target = testServer());

    // Runs isql-fb on `sql` (statements ending in ';') against `database`, or
    // with no database when it is empty (CREATE DATABASE). Returns its
    // standard output; throws std::runtime_error with isql's errors on failure.
    static QString isql(const QString& database, const QString& sql,
                        const TestServer& target = testServer());

    // Creates a fresh database at `path` (replacing one that is there) with
    // the table CLIENTS holding `rows` rows of numbers, text, dates and blobs.
    static void createDatabase(const QString& path, int rows,
                               const TestServer& target = testServer());

    // One line that changes when any row of CLIENTS changes; starts with the row count.
    static QString clientsDigest(const QString& database, const TestServer& target = testServer());

    // gbak through the service manager; throws on failure.
    static void gbakBackup(const QString& database, const QString& backupFile,
                           const TestServer& target = testServer());

    // Points XDG_DATA_HOME at dataDir()/<name> and makes it, with the
    // program's working folder inside (named after the running executable),
    // as scripts/run.sh does (makeServerWorkFolder). Returns that working
    // folder.
    static QString useServerWritableDataHome(const QString& name);

    // Makes `dataHome` and the working folder `program` in it with
    // scripts/server-work-folder.sh: closed to every account but this one
    // and the server's, which writes and reads the working file there
    // through ACL entries; the program accepts it. Its parents are made as
    // any folder is. False when the script fails.
    static bool makeServerWorkFolder(const QString& dataHome, const QString& program);

    // A fresh path in the server's data folder, as the server names it, for
    // this test; removes a file left there.
    static QString freshPath(const QString& fileName, const TestServer& target = testServer());
};

// Fails the running test with the reason when the server does not answer.
#define SERVER_FIXTURE_REQUIRED()                                                                  \
    do {                                                                                           \
        const QString serverReason = ServerFixture::unavailableReason();                           \
        if (!serverReason.isEmpty())                                                               \
            QFAIL(qPrintable(serverReason));                                                       \
    } while (false)
