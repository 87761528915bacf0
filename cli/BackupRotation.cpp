#include "cli/BackupRotation.h"

#include "exceptions/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace {

struct Made {
    QDateTime when;
    QString path;
};

} // namespace

QStringList BackupRotation::surplus(const BackupPattern& pattern, int keep,
                                    const QString& written) {
    const QDir folder(pattern.folder());
    const QFileInfo writtenFile(written);
    std::vector<Made> made;
    for (const QFileInfo& file :
         folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        if (file == writtenFile)
            continue;
        if (const auto when = pattern.dateIn(file.fileName()))
            made.push_back({*when, folder.filePath(file.fileName())});
    }
    // Newest first; the one just written counts as the first kept.
    std::sort(made.begin(), made.end(), [](const Made& a, const Made& b) {
        return a.when != b.when ? a.when > b.when : a.path > b.path;
    });
    QStringList surplus;
    for (std::size_t i = static_cast<std::size_t>(std::max(keep - 1, 0)); i < made.size(); ++i)
        surplus.prepend(made[i].path);
    return surplus;
}

QStringList BackupRotation::remove(const BackupPattern& pattern, int keep, const QString& written) {
    QStringList removed;
    for (const QString& path : surplus(pattern, keep, written)) {
        QFile file(path);
        if (!file.remove())
            throw Exception("L'ancienne sauvegarde " + path.toStdString() +
                            " ne peut pas être supprimée : " + file.errorString().toStdString());
        removed << path;
    }
    return removed;
}
