/*
 * Turns one run's record into a JSON line of the history and back. toLine() wraps toJsonObject(),
 * whose time comes from timeText(), and fromLine() reads the same keys. A missing or wrongly typed
 * field gets its default, but a line without a valid time is refused. The kind is written only
 * when set, and backupKind() falls back on the file's name for records that have none.
 */
#include "history/HistoryRecord.h"

#include <QJsonDocument>
#include <QStringList>

QString HistoryRecord::backupKind() const {
    return kind.isEmpty() ? kindOfFile(file) : kind;
}

// Returns the spelling of the list, not that of the file: "BASE.GBK" gives "gbk", which callers
// can compare with ==. The dot is part of the match, so a file named just "gbk" has no kind.
QString HistoryRecord::kindOfFile(const QString& file) {
    // The encrypted ones before the plain ones they end like.
    static const QStringList kinds{QStringLiteral("gbz.age"), QStringLiteral("gbk.age"),
                                   QStringLiteral("gbz"), QStringLiteral("gbk"),
                                   QStringLiteral("nbz")};
    for (const QString& known : kinds)
        if (file.endsWith(QLatin1Char('.') + known, Qt::CaseInsensitive))
            return known;
    return {};
}

QString HistoryRecord::timeText() const {
    // A local time is written without its offset otherwise.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QJsonObject HistoryRecord::toJsonObject() const {
    QJsonObject object{
        {QStringLiteral("time"), timeText()},   {QStringLiteral("operation"), operation},
        {QStringLiteral("server"), server},     {QStringLiteral("database"), database},
        {QStringLiteral("file"), file},         {QStringLiteral("bytes"), bytes},
        {QStringLiteral("seconds"), seconds},   {QStringLiteral("outcome"), outcome},
        {QStringLiteral("verified"), verified}, {QStringLiteral("level"), level},
        {QStringLiteral("message"), message},
    };
    // An absent key reads back as an empty string in fromLine(), so a record without a kind
    // survives the round trip.
    if (!kind.isEmpty())
        object.insert(QStringLiteral("kind"), kind);
    return object;
}

QByteArray HistoryRecord::toLine() const {
    // Compact JSON escapes every line end: the record stays on its line.
    return QJsonDocument(toJsonObject()).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<HistoryRecord> HistoryRecord::fromLine(const QByteArray& line) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    // Being const, the object gives an undefined value for an absent key instead of inserting it;
    // the conversions below then turn that into "", 0 or false.
    const QJsonObject object = document.object();
    HistoryRecord record;
    record.time =
        QDateTime::fromString(object[QLatin1String("time")].toString(), Qt::ISODateWithMs);
    if (!record.time.isValid())
        return std::nullopt;
    record.operation = object[QLatin1String("operation")].toString();
    record.server = object[QLatin1String("server")].toString();
    record.database = object[QLatin1String("database")].toString();
    record.file = object[QLatin1String("file")].toString();
    record.bytes = object[QLatin1String("bytes")].toInteger();
    record.seconds = object[QLatin1String("seconds")].toDouble();
    record.outcome = object[QLatin1String("outcome")].toString();
    record.verified = object[QLatin1String("verified")].toBool();
    record.kind = object[QLatin1String("kind")].toString();
    record.level = object[QLatin1String("level")].toInt();
    record.message = object[QLatin1String("message")].toString();
    return record;
}
