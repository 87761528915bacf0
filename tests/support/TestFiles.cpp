#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace TestFiles {

bool freshSharedFolder(const QString& folder) {
    QDir(folder).removeRecursively();
    return QDir().mkpath(folder) && QFile::setPermissions(folder, Everyone);
}

QByteArray contentOf(const QString& path, const QByteArray& unreadable) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return unreadable;
    const QByteArray content = file.readAll();
    return content.isNull() ? QByteArray("") : content;
}

bool writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

void writeOrAbort(const QString& path, const QByteArray& data) {
    if (!writeFile(path, data))
        qFatal("cannot write %s", qPrintable(path));
}

void writeChecked(const QString& path, const QByteArray& data) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(data), data.size());
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace TestFiles
