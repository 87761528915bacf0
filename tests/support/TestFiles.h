#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>

#include <functional>

// Looking at files and folders in tests.
namespace TestFiles {

// Every right for everyone: the server account works in the test's folders.
inline const QFileDevice::Permissions Everyone =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
    QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
    QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// Empties `folder`, or makes it, open to everyone; false when that fails.
bool freshSharedFolder(const QString& folder);

// The whole file, never null once read (an empty file gives ""); `unreadable`
// when it cannot be read.
QByteArray contentOf(const QString& path, const QByteArray& unreadable = QByteArray());
bool writeFile(const QString& path, const QByteArray& data);
// writeFile() where a failure cannot be reported to a test: it ends the program.
void writeOrAbort(const QString& path, const QByteArray& data);
// Writes the file, making its folders; a failure fails the running test.
void writeChecked(const QString& path, const QByteArray& data);
// Every entry of the folder, hidden ones included, sorted.
QStringList entries(const QString& folder);
// The file's inode number, 0 when there is none: a file made anew under the
// same name gets another.
quint64 inodeOf(const QString& path);
// Looks every few milliseconds until `done` holds, at most `timeoutMs`; true
// when it held. For what a program running beside the test makes of files.
bool waitUntil(const std::function<bool()>& done, int timeoutMs);

} // namespace TestFiles
