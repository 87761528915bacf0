/*
 * Words the age, date, size and level of the last good backup in French. line() and tooOld() take
 * the same optional and tell its two empty cases apart: no backups known at all gives no text and
 * no warning, while backups without a success give both. ago(), when() and size() supply the
 * pieces that line() puts together.
 */
#include "history/LastBackupText.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>

namespace LastBackupText {

namespace {

// Only 1 takes the singular. ago() never passes 0, as each of its branches starts at one whole
// unit.
QString count(qint64 number, const char* singular, const char* plural) {
    return QStringLiteral("il y a %1 %2")
        .arg(number)
        .arg(QString::fromUtf8(number == 1 ? singular : plural));
}

// "le 13/12 à 02:00", with the year when it is not the current one.
QString when(const QDateTime& time, const QDateTime& now) {
    // Both years are compared in local time: at UTC+1, a backup of 31 December 23:30 UTC is dated
    // 1 January 00:30 and belongs to the new year.
    const QDateTime local = time.toLocalTime();
    const QString date = local.date().year() == now.toLocalTime().date().year()
                             ? local.toString(QStringLiteral("dd/MM"))
                             : local.toString(QStringLiteral("dd/MM/yyyy"));
    return QStringLiteral("le %1 à %2").arg(date, local.toString(QStringLiteral("HH:mm")));
}

} // namespace

// Each division drops the remainder: 7199 seconds give 1 hour, 7200 give 2.
QString ago(qint64 seconds) {
    seconds = std::max<qint64>(seconds, 0);
    if (seconds < 60)
        return QStringLiteral("il y a moins d'une minute");
    if (seconds < 3600)
        return count(seconds / 60, "minute", "minutes");
    if (seconds < 86400)
        return count(seconds / 3600, "heure", "heures");
    return count(seconds / 86400, "jour", "jours");
}

QString size(qint64 bytes) {
    static const std::array<const char*, 4> units{"Ko", "Mo", "Go", "To"};
    if (bytes < 1024)
        return QStringLiteral("%1 octets").arg(std::max<qint64>(bytes, 0));
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // Stops at the last unit, so a larger size stays in "To" with a bigger number. 1536 bytes are
    // divided once and give "1,5 Ko".
    for (value /= 1024; value >= 1024 && unit + 1 < units.size(); value /= 1024)
        ++unit;
    QLocale french(QLocale::French, QLocale::France);
    french.setNumberOptions(QLocale::OmitGroupSeparator);
    // Under 10 the decimal is cut, not rounded: 9.96 gives "9,9", where rounding would show
    // "10,0".
    const QString number = value < 10 ? french.toString(std::floor(value * 10) / 10, 'f', 1)
                                      : french.toString(std::llround(value));
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString line(const std::optional<DatabaseBackups>& backups, const QDateTime& now) {
    if (!backups)
        return {};
    if (!backups->lastSuccess)
        return QStringLiteral("Aucune sauvegarde réussie");
    const HistoryRecord& good = *backups->lastSuccess;
    // A page-level backup says its level: a level 1 is good, but holds only
    // the pages changed since its level 0.
    const QString level = good.backupKind() == QLatin1String("nbz")
                              ? QStringLiteral(", niveau %1").arg(good.level)
                              : QString();
    return QStringLiteral("Dernière sauvegarde réussie : %1 (%2, %3%4)")
        .arg(ago(good.time.secsTo(now)), when(good.time, now), size(good.bytes), level);
}

bool tooOld(const std::optional<DatabaseBackups>& backups, const QDateTime& now,
            double maxAgeHours) {
    if (!backups)
        return false;
    // The limit itself is not too old: with 24 hours, 86400 seconds pass and 86401 do not. A
    // backup dated ahead of `now` has a negative age and passes too.
    return !backups->lastSuccess ||
           static_cast<double>(backups->lastSuccess->time.secsTo(now)) > maxAgeHours * 3600;
}

} // namespace LastBackupText
