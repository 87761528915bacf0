#pragma once

#include "cli/BackupPattern.h"
#include "workflow/storage/BackupStorage.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The --keep and --keep-days of a backup: of the backups that one pattern
// made in its folder of a storage, those that neither rule keeps are
// deleted. Only the names the pattern gives for a date
// (BackupPattern::dateIn) count, and only what the storage lists as backups
// (regular files of a local folder): whatever else lies in the folder is
// never touched. The date of a backup is the one its name gives.
class BackupRotation {
public:
    // What is kept, the backup just written always among it. With both
    // rules, a backup either of them keeps stays.
    struct Retention {
        // --keep: the newest, that many in all.
        std::optional<int> newest{};
        // --keep-days: those made less than that many days before `now`.
        std::optional<int> days{};
        QDateTime now{};
    };

    // The files to delete, oldest first. `written`, the backup just made, is
    // always kept and counts as the newest, whatever its date says (a clock
    // set back gives it an older name).
    static QStringList surplus(const BackupStorage& storage, const BackupPattern& pattern,
                               const Retention& retention, const QString& written);

    // Deletes surplus() and returns what it deleted. Throws Exception
    // "L'ancienne sauvegarde <path> ne peut pas être supprimée : <why>" at the
    // first file that stays.
    static QStringList remove(const BackupStorage& storage, const BackupPattern& pattern,
                              const Retention& retention, const QString& written);
};
