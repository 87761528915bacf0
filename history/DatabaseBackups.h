#pragma once

#include "history/HistoryRecord.h"

#include <QString>

#include <optional>
#include <vector>

// What the history says of the backups of one database of one server.
struct DatabaseBackups {
    // The good backups whose sizes make the trend.
    static constexpr std::size_t trendLength = 5;

    QString server{};
    QString database{};
    // The newest backup run, whatever its outcome.
    HistoryRecord lastRun{};
    std::optional<HistoryRecord> lastSuccess{};
    std::optional<HistoryRecord> lastFailure{};
    // The sizes of the newest good backups, oldest first, at most trendLength.
    std::vector<qint64> sizes{};

    // The database's file name ("stock.fdb"), with its server before it
    // ("srv:stock.fdb") when that is not this machine.
    QString shortName() const;

    // The backups of `records` (restores and undos left out), one entry per
    // server and database, in order of server then database. Records are
    // taken in the order of their times.
    static std::vector<DatabaseBackups> of(const std::vector<HistoryRecord>& records);
    // The one of `server` and `database`; nothing when the history has no
    // backup of it.
    static std::optional<DatabaseBackups> of(const std::vector<HistoryRecord>& records,
                                             const QString& server, const QString& database);
};
