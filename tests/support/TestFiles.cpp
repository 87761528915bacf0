#include "TestFiles.h"

#include <QDir>
#include <QFile>

namespace TestFiles {

bool freshSharedFolder(const QString& folder) {
    QDir(folder).removeRecursively();
    return QDir().mkpath(folder) && QFile::setPermissions(folder, Everyone);
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace TestFiles
