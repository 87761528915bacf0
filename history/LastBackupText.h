#pragma once

#include "history/DatabaseBackups.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The window's line on the last good backup of the database in its boxes:
// "Dernière sauvegarde réussie : il y a 3 jours (le 13/12 à 02:00, 21 Mo)",
// with its level when it is a page-level one, whatever the level: "(le 16/12
// à 02:00, 1,5 Mo, niveau 1)".
namespace LastBackupText {

// The line; "Aucune sauvegarde réussie" when the history holds only failed
// backups of the database; empty when it holds none.
QString line(const std::optional<DatabaseBackups>& backups, const QDateTime& now);

// Whether the line is a warning: no good backup, or one older than
// `maxAgeHours`. Not when there is no backup at all.
bool tooOld(const std::optional<DatabaseBackups>& backups, const QDateTime& now,
            double maxAgeHours);

// "il y a moins d'une minute", "il y a 1 minute", "il y a 42 minutes",
// "il y a 1 heure", "il y a 5 heures", "il y a 1 jour", "il y a 3 jours":
// whole units, rounded down. A time ahead (a clock set back) counts as now.
QString ago(qint64 seconds);

// "512 octets", "4,5 Ko", "21 Mo", "1,2 Go": by 1024, one decimal under 10.
QString size(qint64 bytes);

} // namespace LastBackupText
