/*
 * Chooses and deletes the old backups of a pattern once a new one has been written. The files in
 * the pattern's folder are grouped by page-level chain, the groups are ordered by date, and the
 * retention's count and age then decide on whole groups. A group stays if either rule keeps it;
 * files whose names the pattern would not give are never chosen.
 */
#include "cli/BackupRotation.h"

#include "exceptions/Exception.h"
#include "workflow/storage/PageChain.h"

#include <QFileInfo>

#include <algorithm>
#include <map>
#include <system_error>
#include <vector>

namespace {

// The backups that go or stay together: one file, or a chain of page-level
// backups (a level 0 and the files built on it), dated by its newest file.
struct Made {
    QDateTime when;
    QString path;
    QStringList paths;
};

// The names in the pattern's folder: "" for the current folder.
std::string prefixOf(const BackupPattern& pattern) {
    const QString folder = pattern.folder();
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder.toStdString();
    return (folder + QLatin1Char('/')).toStdString();
}

} // namespace

QStringList BackupRotation::surplus(const BackupStorage& storage, const BackupPattern& pattern,
                                    const Retention& retention, const QString& written) {
    // Maps a file to the root of its chain; a name absent from the map forms a group of its own.
    const std::map<std::string, std::string> chainOf =
        PageChain::roots(PageChain::folderOf(storage, prefixOf(pattern)));
    const auto groupOf = [&](const std::string& name) {
        const auto found = chainOf.find(name);
        return found == chainOf.end() ? name : found->second;
    };
    std::string writtenGroup = written.toStdString();
    std::map<std::string, Made> groups;
    for (const std::string& name : storage.list(prefixOf(pattern))) {
        // The storage decides whether two names mean the same backup, since the listed name may be
        // spelled differently from the written one. The listed spelling is the one looked up in
        // the chains.
        if (storage.sameBackup(name, written.toStdString())) {
            writtenGroup = groupOf(name);
            continue;
        }
        const QString path = QString::fromStdString(name);
        if (const auto when = pattern.dateIn(QFileInfo(path).fileName())) {
            Made& group = groups[groupOf(name)];
            // An empty path list marks a group just created, whose date is not set yet. Equal
            // dates fall back on the greater path, so the result does not depend on listing order.
            if (group.paths.isEmpty() || *when > group.when ||
                (*when == group.when && path > group.path)) {
                group.when = *when;
                group.path = path;
            }
            group.paths << path;
        }
    }
    // The chain of the backup just written stays whole.
    groups.erase(writtenGroup);
    std::vector<Made> made;
    for (auto& [key, group] : groups)
        made.push_back(std::move(group));
    // Newest first; the one just written counts as the first kept.
    std::sort(made.begin(), made.end(), [](const Made& a, const Made& b) {
        return a.when != b.when ? a.when > b.when : a.path > b.path;
    });
    // To keep 3, two older groups stay beside the new backup: indexes 0 and 1. Without a count,
    // only age protects a group.
    const std::size_t newest =
        retention.newest ? static_cast<std::size_t>(std::max(*retention.newest - 1, 0)) : 0;
    QStringList surplus;
    for (std::size_t i = 0; i < made.size(); ++i) {
        // The limit is strict: with 7 days, a group dated exactly 7 days before now is no longer
        // young.
        const bool young = retention.days && made[i].when > retention.now.addDays(-*retention.days);
        if (i >= newest && !young) {
            made[i].paths.sort();
            // Prepending while walking from newest to oldest puts the oldest group first in the
            // result.
            surplus = made[i].paths + surplus;
        }
    }
    return surplus;
}

QStringList BackupRotation::remove(const BackupStorage& storage, const BackupPattern& pattern,
                                   const Retention& retention, const QString& written) {
    QStringList removed;
    // The first storage error ends the loop with an exception; files deleted before it stay
    // deleted, and their list is not returned.
    for (const QString& path : surplus(storage, pattern, retention, written)) {
        try {
            storage.remove(path.toStdString());
        } catch (const std::system_error& e) {
            throw Exception("L'ancienne sauvegarde " + path.toStdString() +
                            " ne peut pas être supprimée : " + e.code().message());
        }
        removed << path;
    }
    return removed;
}
