#include "history/DatabaseBackups.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

// One database's entry, fed its backups from the oldest.
void add(DatabaseBackups& backups, const HistoryRecord& record) {
    backups.server = record.server;
    backups.database = record.database;
    backups.lastRun = record;
    if (!record.succeeded()) {
        backups.lastFailure = record;
        return;
    }
    backups.lastSuccess = record;
    backups.sizes.push_back(record.bytes);
    if (backups.sizes.size() > DatabaseBackups::trendLength)
        backups.sizes.erase(backups.sizes.begin());
}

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

QString DatabaseBackups::shortName() const {
    QString name = database;
    const qsizetype cut =
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    name = name.mid(cut + 1);
    if (server.isEmpty() || server == QLatin1String("localhost"))
        return name;
    return server + QLatin1Char(':') + name;
}

std::vector<DatabaseBackups> DatabaseBackups::of(const std::vector<HistoryRecord>& records) {
    std::map<std::pair<QString, QString>, DatabaseBackups> byDatabase;
    for (const HistoryRecord& record : backupsByTime(records))
        add(byDatabase[{record.server, record.database}], record);
    std::vector<DatabaseBackups> all;
    for (auto& entry : byDatabase)
        all.push_back(std::move(entry.second));
    return all;
}

std::optional<DatabaseBackups> DatabaseBackups::of(const std::vector<HistoryRecord>& records,
                                                   const QString& server, const QString& database) {
    std::optional<DatabaseBackups> found;
    for (const HistoryRecord& record : backupsByTime(records)) {
        if (record.server != server || record.database != database)
            continue;
        if (!found)
            found.emplace();
        add(*found, record);
    }
    return found;
}
