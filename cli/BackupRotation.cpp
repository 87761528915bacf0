#include "cli/BackupRotation.h"

#include "exceptions/Exception.h"

#include <QFileInfo>

#include <algorithm>
#include <system_error>
#include <vector>

namespace {

struct Made {
    QDateTime when;
    QString path;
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
    std::vector<Made> made;
    for (const std::string& name : storage.list(prefixOf(pattern))) {
        if (storage.sameBackup(name, written.toStdString()))
            continue;
        const QString path = QString::fromStdString(name);
        if (const auto when = pattern.dateIn(QFileInfo(path).fileName()))
            made.push_back({*when, path});
    }
    // Newest first; the one just written counts as the first kept.
    std::sort(made.begin(), made.end(), [](const Made& a, const Made& b) {
        return a.when != b.when ? a.when > b.when : a.path > b.path;
    });
    const std::size_t newest =
        retention.newest ? static_cast<std::size_t>(std::max(*retention.newest - 1, 0)) : 0;
    QStringList surplus;
    for (std::size_t i = 0; i < made.size(); ++i) {
        const bool young = retention.days && made[i].when > retention.now.addDays(-*retention.days);
        if (i >= newest && !young)
            surplus.prepend(made[i].path);
    }
    return surplus;
}

QStringList BackupRotation::remove(const BackupStorage& storage, const BackupPattern& pattern,
                                   const Retention& retention, const QString& written) {
    QStringList removed;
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
