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
    // The sizes of the newest good backups of the newest good one's kind and
    // level, oldest first, at most trendLength: a level 1 goes with the
    // level 1s before it, a .gbz with the .gbz before it.
    std::vector<qint64> sizes{};
    // The newest good backup of the lowest level the history holds of the
    // newest good one's kind: that one itself for a logical backup, the
    // level 0 that a page-level one builds on.
    std::optional<HistoryRecord> lastFull{};

    // The database's file name ("stock.fdb"), after its last slash or backslash.
    QString fileName() const;
    // The file name, with its server before it ("srv:stock.fdb") when that
    // is not this machine.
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
