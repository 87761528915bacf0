#pragma once

#include "history/DatabaseBackups.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

// How the backups of each database stand, for monitoring, in the plugin
// conventions of Nagios and its kin: a state that is the exit status, and
// one line "SAVERESTORE <STATE> - <what>".
//
// A database is CRITICAL when its last backup failed, or when its newest
// good backup is older than the age allowed (or there is none); WARNING when
// its newest good backup is less than half the size of the one before of
// the same kind and level (data gone, or a backup of the wrong database): a
// level 1 is compared with the level 1 before, never with its level 0; OK
// otherwise. UNKNOWN when the history holds no backup of the databases
// asked for.
//
// The line is one line whatever the names hold: in a database's name, line
// ends and other control characters, and the '|' before which monitors read
// performance data, show as '?'.
class BackupStatus {
public:
    enum class State { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

    struct Options {
        // Only the backups of this database: its path, or its file name
        // (without slash), on every server that has one of that name; or
        // either after its server and ':', as the line names it
        // ("srv/3051:stock.fdb"), on that server only.
        QString database{};
        // The server's name as the history writes it (ServerName::normalised),
        // so that every name of a server finds it; the name as given when
        // not set.
        std::function<QString(const QString&)> serverName{};
        double maxAgeHours = 26;
        QDateTime now{};
    };

    struct Database {
        DatabaseBackups backups{};
        State state = State::Ok;
        // What the line says of it: "stock.fdb: no good backup for 30 h".
        QString text{};
    };

    BackupStatus(const std::vector<HistoryRecord>& records, const Options& options);
    // UNKNOWN, for a history that cannot be read.
    static BackupStatus unknown(const QString& why);

    State state() const { return state_; }
    int exitStatus() const { return static_cast<int>(state_); }
    // The plugin's line, without line end: the worst databases first.
    QString line() const;
    // The line, the state and each database: last success and failure (with
    // their kind and level), the age of the newest good backup, the sizes.
    QByteArray json() const;

    static QString stateName(State state);
    // The setting MaxBackupAgeHours (26 as shipped); 26 when it is no
    // number above 0.
    static double configuredMaxAgeHours();

private:
    BackupStatus() = default;
    Database evaluate(const DatabaseBackups& backups) const;
    bool asked(const DatabaseBackups& backups) const;

    Options options_{};
    std::vector<Database> databases_{};
    State state_ = State::Unknown;
    QString unknownText_{};
};
