/*
 * Folds a history into one entry per server and database. backupsByTime() picks the backups and
 * sorts them by time, a Feed takes them one at a time, and done() hands the entry over. The order
 * matters: add() overwrites the newest run, success and failure with what it is given, so the last
 * one fed has to be the newest.
 */
#include "history/DatabaseBackups.h"

#include <algorithm>
#include <climits>
#include <map>
#include <utility>

namespace {

// What a good backup compares with: the others of its kind and level.
using Line = std::pair<QString, int>;

Line lineOf(const HistoryRecord& record) {
    return {record.backupKind(), record.level};
}

struct Trend {
    std::vector<qint64> sizes{};
    HistoryRecord newest{};
};

// One database's entry, fed its backups from the oldest, with the good
// ones of each kind and level apart.
class Feed {
public:
    void add(const HistoryRecord& record) {
        backups_.server = record.server;
        backups_.database = record.database;
        backups_.lastRun = record;
        // A failed run leaves the trends alone, so sizes are compared among good backups only.
        if (!record.succeeded()) {
            backups_.lastFailure = record;
            return;
        }
        backups_.lastSuccess = record;
        Trend& trend = trends_[lineOf(record)];
        trend.newest = record;
        trend.sizes.push_back(record.bytes);
        // One size comes in per call, so dropping the oldest one is enough to hold the bound.
        if (trend.sizes.size() > DatabaseBackups::trendLength)
            trend.sizes.erase(trend.sizes.begin());
    }

    DatabaseBackups done() {
        if (backups_.lastSuccess) {
            // add() filed this backup under the same key, so both lookups below find an entry.
            // With levels 0 and 1 of one kind and a level 1 newest, sizes are those of level 1 and
            // lower_bound stops at level 0.
            const Line line = lineOf(*backups_.lastSuccess);
            backups_.sizes = trends_[line].sizes;
            // Ordered by kind then level: the first of the kind has its lowest level.
            backups_.lastFull = trends_.lower_bound({line.first, INT_MIN})->second.newest;
        }
        return std::move(backups_);
    }

private:
    DatabaseBackups backups_{};
    std::map<Line, Trend> trends_{};
};

std::vector<HistoryRecord> backupsByTime(const std::vector<HistoryRecord>& records) {
    std::vector<HistoryRecord> backups;
    std::copy_if(records.begin(), records.end(), std::back_inserter(backups),
                 [](const HistoryRecord& r) { return r.operation == QLatin1String("backup"); });
    // Two programs may append in another order than they started.
    std::stable_sort(
        backups.begin(), backups.end(),
        [](const HistoryRecord& a, const HistoryRecord& b) { return a.time < b.time; });
    return backups;
}

} // namespace

QString DatabaseBackups::fileName() const {
    // This is -1 without a slash of either sort, so mid() starts at 0 and keeps the whole name; in
    // "C:\data\stock.fdb" it is 7.
    const qsizetype cut =
        std::max(database.lastIndexOf(QLatin1Char('/')), database.lastIndexOf(QLatin1Char('\\')));
    return database.mid(cut + 1);
}

QString DatabaseBackups::shortName() const {
    const QString name = fileName();
    if (server.isEmpty() || server == QLatin1String("localhost"))
        return name;
    return server + QLatin1Char(':') + name;
}

std::vector<DatabaseBackups> DatabaseBackups::of(const std::vector<HistoryRecord>& records) {
    std::map<std::pair<QString, QString>, Feed> byDatabase;
    for (const HistoryRecord& record : backupsByTime(records))
        byDatabase[{record.server, record.database}].add(record);
    std::vector<DatabaseBackups> all;
    for (auto& entry : byDatabase)
        all.push_back(entry.second.done());
    return all;
}

std::optional<DatabaseBackups> DatabaseBackups::of(const std::vector<HistoryRecord>& records,
                                                   const QString& server, const QString& database) {
    Feed feed;
    bool found = false;
    for (const HistoryRecord& record : backupsByTime(records)) {
        if (record.server != server || record.database != database)
            continue;
        found = true;
        feed.add(record);
    }
    // A Feed that was given nothing would yield an entry with a blank lastRun, so it is not asked.
    if (!found)
        return std::nullopt;
    return feed.done();
}
