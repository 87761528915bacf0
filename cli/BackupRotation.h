#pragma once

#include "cli/BackupPattern.h"
#include "workflow/storage/BackupStorage.h"

#include <QString>
#include <QStringList>

// The --keep of a backup: of the backups that one pattern made in its folder
// of a storage, the newest are kept and the older ones deleted. Only the
// names the pattern gives for a date (BackupPattern::dateIn) count, and only
// what the storage lists as backups (regular files of a local folder):
// whatever else lies in the folder is never touched.
class BackupRotation {
public:
    // The files to delete so that `keep` remain, oldest first. `written`, the
    // backup just made, is always among those kept, whatever its date says (a
    // clock set back gives it an older name).
    static QStringList surplus(const BackupStorage& storage, const BackupPattern& pattern, int keep,
                               const QString& written);

    // Deletes surplus() and returns what it deleted. Throws Exception
    // "L'ancienne sauvegarde <path> ne peut pas être supprimée : <why>" at the
    // first file that stays.
    static QStringList remove(const BackupStorage& storage, const BackupPattern& pattern, int keep,
                              const QString& written);
};
