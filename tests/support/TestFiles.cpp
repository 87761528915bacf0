/*
 * Helpers for the files tests make and compare, which tell a failure in different ways: by the
 * value returned, by ending the program, or by failing the running Qt test.
 */
#include "TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtTest>

#include <sys/stat.h>

namespace TestFiles {

bool freshSharedFolder(const QString& folder) {
    QDir(folder).removeRecursively();
    // The rights are set after the folder is made because the umask cuts those mkpath() gives.
    return QDir().mkpath(folder) && QFile::setPermissions(folder, Everyone);
}

QByteArray contentOf(const QString& path, const QByteArray& unreadable) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return unreadable;
    const QByteArray content = file.readAll();
    // A null result would look like the default for an unreadable file.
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
    // A failed check returns from this function only; the calling test is marked as failed but
    // runs on.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(data), data.size());
}

QStringList entries(const QString& folder) {
    // System also lists links whose target is gone.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

quint64 inodeOf(const QString& path) {
    struct stat info {};
    // stat() follows links, so a link gives its target's number.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // Asking before looking at the clock lets a condition that already holds succeed with a
    // timeout of 0.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
    return true;
}

} // namespace TestFiles
