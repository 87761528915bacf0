#pragma once

#include <string>

// Which database a safety copy, or the record of a restore, belongs to: the
// server as the user named it (ServerName::normalised), the server's machine
// as the server itself names it (DatabaseStamp::site; empty when it could not
// be asked) and the database's path on that server.
struct DatabasePlace {
    std::string server;
    std::string site;
    std::string database;

    // `server` as typed, normalised here.
    static DatabasePlace of(const std::string& server, const std::string& database,
                            const std::string& site);

    // The same server and path. A machine known on both sides must be the
    // same; one side that could not ask (the database was missing) goes by
    // the name alone.
    bool sameAs(const DatabasePlace& other) const;

    // What the files of this database in the copies' folder start with:
    // "<database file name>.<16 hexadecimal digits of the server and path>".
    std::string fileKey() const;
    // What copies of this path started with before copies knew their
    // server: "<database file name>.<8 hexadecimal digits of the path>".
    std::string pathOnlyKey() const;
};
