#pragma once

#include <QString>

// One Firebird server the tests reach: the main test server, or the second
// one of scripts/remote-server.sh, which sees its data folder under another
// name than this machine does.
struct TestServer {
    QString server; // as the client names it: "localhost", "127.0.0.1/3051"
    QString user;
    QString password;
    QString dataDir;     // a folder the server can write, as the server names it
    QString hostDataDir; // the same folder seen from here
    QString variables;   // where the values come from, for the message when one is missing

    QString host() const;
    // The port after "/" in `server`, else Firebird's own.
    quint16 port() const;
    // `fileName` in the data folder, as the server names it.
    QString serverPath(const QString& fileName) const;
    // A path as the server names it, seen from here: the same unless it is
    // in the data folder.
    QString hostPath(const QString& serverPath) const;
};
