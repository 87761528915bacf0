#pragma once

#include "history/DatabaseBackups.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

// How the backups of each database stand, for monitoring, in the plugin
// conventions of Nagios and its kin: a state that is the exit status, and
// one line "SAVERESTORE <STATE> - <what>".
//
// A database is CRITICAL when its last backup failed, or when its newest
// good backup is older than the age allowed (or there is none); WARNING when
// its newest good backup is less than half the size of the one before (data
// gone, or a backup of the wrong database); OK otherwise. UNKNOWN when the
// history holds no backup of the databases asked for.
class BackupStatus {
public:
    enum class State { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

    struct Options {
        // Only the backups of this database: its path, or its file name.
        QString database{};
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
    // The line, the state and each database: last success and failure, the
    // age of the newest good backup, the sizes.
    QByteArray json() const;

    static QString stateName(State state);
    // The setting MaxBackupAgeHours (26 as shipped); 26 when it is no
    // number above 0.
    static double configuredMaxAgeHours();

private:
    BackupStatus() = default;
    Database evaluate(const DatabaseBackups& backups) const;

    Options options_{};
    std::vector<Database> databases_{};
    State state_ = State::Unknown;
    QString unknownText_{};
};
