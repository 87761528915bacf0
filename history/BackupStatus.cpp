/*
 * Judges the backups of each database by outcome, age and size, and gives the verdict as one line
 * of text or as JSON. The constructor does the work: it groups the records, keeps the databases
 * the options ask for, evaluates them, sorts them worst first and takes the state of the first as
 * its own. line() and json() only read what it stored. Ages are counted to the one moment held in
 * the options, so both agree however late they are called.
 */
#include "history/BackupStatus.h"

#include "utils/SystemSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

using State = BackupStatus::State;

// CRITICAL, then WARNING, then UNKNOWN, then OK.
int severity(State state) {
    // The enum's own values would not do for the sort: Unknown is 3 there, above Critical at 2,
    // while here it ranks below Warning.
    switch (state) {
    case State::Critical:
        return 3;
    case State::Warning:
        return 2;
    case State::Unknown:
        return 1;
    case State::Ok:
        break;
    }
    return 0;
}

// "12 min" under an hour, "30 h" after.
QString age(qint64 seconds) {
    // A time after `now` counts as no age. Units are rounded down: 3599 s gives "59 min" and 7199
    // s gives "1 h".
    seconds = std::max<qint64>(seconds, 0);
    if (seconds < 3600)
        return QStringLiteral("%1 min").arg(seconds / 60);
    return QStringLiteral("%1 h").arg(seconds / 3600);
}

// "22 MB", "0.9 MB", "5 kB".
QString size(qint64 bytes) {
    const double megabytes = static_cast<double>(bytes) / 1e6;
    if (megabytes >= 10)
        return QStringLiteral("%1 MB").arg(std::llround(megabytes));
    // From 100000 bytes on, one decimal; below, whole kilobytes, so 99999 bytes give "100 kB" and
    // 400 bytes "0 kB".
    if (megabytes >= 0.1)
        return QStringLiteral("%1 MB").arg(megabytes, 0, 'f', 1);
    return QStringLiteral("%1 kB").arg(std::llround(megabytes * 1000));
}

// A message of the server may span lines or hold the separator of the
// performance data: the plugin's line has neither.
QString oneLine(const QString& text) {
    QString line = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    line.replace(QLatin1Char('|'), QLatin1Char('/'));
    return line;
}

// The change of the newest good backup's size from the one before, in
// percent; nothing without two sizes.
std::optional<double> sizeChange(const std::vector<qint64>& sizes) {
    // The count is tested first, so that the index stays in range; a previous size of 0 cannot be
    // divided by.
    if (sizes.size() < 2 || sizes[sizes.size() - 2] <= 0)
        return std::nullopt;
    // From 20 MB to 9 MB is (9 - 20) * 100 / 20 = -55.
    const double before = static_cast<double>(sizes[sizes.size() - 2]);
    return (static_cast<double>(sizes.back()) - before) * 100.0 / before;
}

// The name as the line shows it: whatever would end the line or start the
// performance data made '?'.
QString shown(QString name) {
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control || c == QLatin1Char('|'))
            c = QLatin1Char('?');
    return name;
}

// Whether `database` names the database of `backups` on any server: its
// path, or its file name alone.
bool isDatabase(const DatabaseBackups& backups, const QString& database) {
    if (backups.database == database)
        return true;
    // A file name alone matches in any folder; a name with a slash or backslash has to be the
    // whole path, so "/a/stock.fdb" does not find "/b/stock.fdb".
    return !database.contains(QLatin1Char('/')) && !database.contains(QLatin1Char('\\')) &&
           backups.fileName() == database;
}

QJsonValue runJson(const std::optional<HistoryRecord>& run) {
    // A null rather than a missing key: readers of the JSON find the same keys for each database.
    if (!run)
        return QJsonValue::Null;
    return QJsonObject{
        {QStringLiteral("time"), run->timeText()}, {QStringLiteral("file"), run->file},
        {QStringLiteral("bytes"), run->bytes},     {QStringLiteral("seconds"), run->seconds},
        {QStringLiteral("outcome"), run->outcome}, {QStringLiteral("verified"), run->verified},
        {QStringLiteral("message"), run->message}, {QStringLiteral("kind"), run->backupKind()},
        {QStringLiteral("level"), run->level}};
}

} // namespace

BackupStatus::BackupStatus(const std::vector<HistoryRecord>& records, const Options& options)
    : options_(options) {
    for (const DatabaseBackups& backups : DatabaseBackups::of(records))
        if (asked(backups))
            databases_.push_back(evaluate(backups));
    // Stable, so databases of equal severity stay in the order of server then database that
    // DatabaseBackups::of() gives.
    std::stable_sort(
        databases_.begin(), databases_.end(),
        [](const Database& a, const Database& b) { return severity(a.state) > severity(b.state); });
    // There is no verdict to take over: state_ stays at its initial Unknown, which makes the exit
    // status 3.
    if (databases_.empty()) {
        unknownText_ = options.database.isEmpty()
                           ? QStringLiteral("no backup in the history")
                           : shown(options.database) + QStringLiteral(": no backup in the history");
        return;
    }
    state_ = databases_.front().state;
}

BackupStatus BackupStatus::unknown(const QString& why) {
    BackupStatus status;
    status.unknownText_ = oneLine(why);
    return status;
}

bool BackupStatus::asked(const DatabaseBackups& backups) const {
    const QString& database = options_.database;
    if (database.isEmpty() || isDatabase(backups, database))
        return true;
    // A server's name may hold ':' ("[::1]"), and so may a path ("C:\data").
    for (qsizetype colon = database.indexOf(QLatin1Char(':')); colon > 0;
         colon = database.indexOf(QLatin1Char(':'), colon + 1)) {
        // Each colon is tried as the end of the server. "[::1]:stock.fdb" has them at 1, 2 and 5:
        // the first two give the servers "[" and "[:", the last gives "[::1]" with "stock.fdb". A
        // colon in first place ends the search, as no server stands before it.
        const QString server = database.left(colon);
        if ((options_.serverName ? options_.serverName(server) : server) == backups.server &&
            isDatabase(backups, database.mid(colon + 1)))
            return true;
    }
    return false;
}

BackupStatus::Database BackupStatus::evaluate(const DatabaseBackups& backups) const {
    Database result{.backups = backups};
    const QString name = shown(backups.shortName());
    const HistoryRecord& last = backups.lastRun;
    // A failed last run decides alone, however recent the good backup before it.
    if (!last.succeeded()) {
        result.state = State::Critical;
        result.text = name + QStringLiteral(": last backup failed ") +
                      age(last.time.secsTo(options_.now)) + QStringLiteral(" ago: ") +
                      oneLine(last.message);
        return result;
    }
    // Set for certain here: the last run succeeded, and Feed::add() stores each good run as
    // lastSuccess too.
    const qint64 goodAge = backups.lastSuccess->time.secsTo(options_.now);
    // Compared as doubles, since the limit may hold a fraction of an hour: 1.5 h is 5400 s. An age
    // of exactly the limit passes.
    if (static_cast<double>(goodAge) > options_.maxAgeHours * 3600) {
        result.state = State::Critical;
        result.text = name + QStringLiteral(": no good backup for ") + age(goodAge);
        return result;
    }
    result.text = name + QStringLiteral(": last good backup ") + age(goodAge) +
                  QStringLiteral(" ago, ") + size(backups.lastSuccess->bytes);
    // The test below uses the unrounded change: -50.4 shows as "-50 %" and is a WARNING, while
    // exactly -50 is not. The first good backup of its kind and level has no change to show.
    if (const std::optional<double> change = sizeChange(backups.sizes)) {
        result.text += QStringLiteral(", %1%2 % since the previous")
                           .arg(*change >= 0 ? QStringLiteral("+") : QString())
                           .arg(std::lround(*change));
        // Less than half of the one before.
        if (*change < -50)
            result.state = State::Warning;
    }
    return result;
}

QString BackupStatus::stateName(State state) {
    switch (state) {
    case State::Ok:
        return QStringLiteral("OK");
    case State::Warning:
        return QStringLiteral("WARNING");
    case State::Critical:
        return QStringLiteral("CRITICAL");
    case State::Unknown:
        break;
    }
    return QStringLiteral("UNKNOWN");
}

double BackupStatus::configuredMaxAgeHours() {
    bool number = false;
    // Empty text or a word fails to convert, and 0 or less is refused: each gives 26. A fraction
    // such as "24.5" is taken.
    const double hours =
        QString::fromStdString(SystemSetting("MaxBackupAgeHours")).trimmed().toDouble(&number);
    return number && hours > 0 ? hours : 26;
}

QString BackupStatus::line() const {
    QStringList parts;
    for (const Database& database : databases_)
        parts << database.text;
    if (parts.isEmpty())
        parts << unknownText_;
    return QStringLiteral("SAVERESTORE ") + stateName(state_) + QStringLiteral(" - ") +
           parts.join(QStringLiteral("; "));
}

QByteArray BackupStatus::json() const {
    QJsonArray databases;
    for (const Database& database : databases_) {
        const DatabaseBackups& backups = database.backups;
        QJsonArray sizes;
        for (const qint64 bytes : backups.sizes)
            sizes.append(bytes);
        const std::optional<double> change = sizeChange(backups.sizes);
        // Hours with their fraction, 5400 s being 1.5; unlike in age(), a time after `now` gives a
        // negative number. It is null when no run succeeded.
        const QJsonValue goodAge =
            backups.lastSuccess
                ? QJsonValue(static_cast<double>(backups.lastSuccess->time.secsTo(options_.now)) /
                             3600.0)
                : QJsonValue(QJsonValue::Null);
        databases.append(QJsonObject{
            {QStringLiteral("server"), backups.server},
            {QStringLiteral("database"), backups.database},
            {QStringLiteral("state"), stateName(database.state)},
            {QStringLiteral("text"), database.text},
            {QStringLiteral("last_success"), runJson(backups.lastSuccess)},
            {QStringLiteral("last_failure"), runJson(backups.lastFailure)},
            {QStringLiteral("age_hours"), goodAge},
            {QStringLiteral("size_bytes"),
             backups.lastSuccess ? QJsonValue(backups.lastSuccess->bytes) : QJsonValue()},
            {QStringLiteral("sizes"), sizes},
            {QStringLiteral("size_change_percent"), change ? QJsonValue(*change) : QJsonValue()},
        });
    }
    const QJsonObject object{{QStringLiteral("status"), exitStatus()},
                             {QStringLiteral("state"), stateName(state_)},
                             {QStringLiteral("line"), line()},
                             {QStringLiteral("max_age_hours"), options_.maxAgeHours},
                             {QStringLiteral("databases"), databases}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
