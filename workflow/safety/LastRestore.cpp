/*
 * Keeps a record of the state a restore left a database in and of what it wrote, to tell later
 * whether the database still holds it. look() pairs the database's present stamp with that record;
 * its result, taken before a copy, is what followCopy() needs afterwards. wrote() renews or
 * removes the record after a restore. Both writers swallow exceptions, so their callers never
 * learn that a record was not saved.
 */
#include "workflow/safety/LastRestore.h"

#include "files/FileRemoval.h"
#include "utils/FonctionsUtiles.h"
#include "workflow/safety/SafetyCopy.h"
#include "workflow/workfolder/RecordFile.h"

#include <QDateTime>

namespace {

std::string recordPath(const std::string& fileKey) {
    return CombinePath(SafetyCopy::folder(), fileKey + ".last-restore");
}

void save(const LastRestore::Record& record) {
    QJsonObject fields;
    RecordFile::writePlace(fields, record.place);
    RecordFile::setText(fields, "state", record.state);
    RecordFile::setText(fields, "content", record.content);
    RecordFile::setText(fields, "when", record.when);
    RecordFile::write(recordPath(record.place.fileKey()), fields);
}

} // namespace

// Without a stamp or a record, both this and changed() are false, so one is not the opposite of
// the other.
bool LastRestore::Now::unchanged() const {
    return stamp && last && stamp->state() == last->state;
}

bool LastRestore::Now::changed() const {
    return stamp && last && stamp->state() != last->state;
}

std::string LastRestore::Now::content() const {
    return unchanged() ? last->content : std::string();
}

std::string LastRestore::Now::lastWritten() const {
    return last ? last->content : std::string();
}

std::string LastRestore::Now::lastWhen() const {
    if (!last)
        return {};
    // The record's time is UTC: 13:05 reads as 14:05 where local time is one hour ahead. A text
    // that is no date gives an empty result.
    const QDateTime when = QDateTime::fromString(QString::fromStdString(last->when), Qt::ISODate);
    if (!when.isValid())
        return {};
    return when.toLocalTime().toString(QStringLiteral("'le 'dd/MM/yyyy' à 'HH:mm")).toStdString();
}

LastRestore::Now LastRestore::look(const ServiceLogin& login, const std::string& database) {
    Now now;
    now.stamp = DatabaseStamp::read(login, database);
    now.place = DatabasePlace::of(login.server, database, now.stamp ? now.stamp->site() : "");
    std::optional<Record> last = read(now.place.fileKey());
    // The file's name depends on the server and path only, not on the machine. A record left by
    // another machine reached under the same server name is thus found here, and dropped if both
    // machines are known.
    if (last && last->place.sameAs(now.place))
        now.last = std::move(last);
    return now;
}

std::optional<LastRestore::Record> LastRestore::read(const std::string& fileKey) {
    const QJsonObject fields = RecordFile::read(recordPath(fileKey));
    Record record{.place = {},
                  .state = RecordFile::text(fields, "state"),
                  .content = RecordFile::text(fields, "content"),
                  .when = RecordFile::text(fields, "when")};
    RecordFile::readPlace(fields, record.place);
    // An empty `when` is let through: it only leaves lastWhen() empty.
    if (record.place.database.empty() || record.state.empty() || record.content.empty())
        return std::nullopt;
    return record;
}

void LastRestore::followCopy(const Now& before, const ServiceLogin& login) noexcept {
    // Past this test both the stamp and the record are present, which the dereferences below rely
    // on.
    if (!before.unchanged())
        return;
    try {
        const std::optional<DatabaseStamp> after =
            DatabaseStamp::read(login, before.place.database);
        // Any other step of the stamp may be someone else's use of the database, so the record
        // keeps its old state.
        if (!after || !after->oneTransactionAfter(*before.stamp))
            return;
        // Only the state moves on; the content and the time remain those of the restore.
        Record record = *before.last;
        record.state = after->state();
        save(record);
    } catch (...) {
    }
}

void LastRestore::wrote(const ServiceLogin& login, const std::string& database,
                        const std::string& content) noexcept {
    try {
        const std::optional<DatabaseStamp> stamp = DatabaseStamp::read(login, database);
        const DatabasePlace place =
            DatabasePlace::of(login.server, database, stamp ? stamp->site() : "");
        // Without copies of the database there is nothing to choose among;
        // without a stamp nothing could tell later whether it is still what
        // was written.
        if (!stamp || !SafetyCopy::hasCopiesOf(place)) {
            // A record left from an earlier restore would name content that has since been
            // replaced. It is found even when the database gave no stamp, as the key leaves the
            // machine out.
            FileRemoval::removeQuietly(recordPath(place.fileKey()));
            return;
        }
        save({place, stamp->state(), content,
              QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString()});
    } catch (...) {
    }
}
