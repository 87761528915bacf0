#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Small file helpers shared by the tests of backupzip/.
namespace BackupTestFiles {

// Deterministic bytes that compress like a real backup would: runs of
// repeated text, counters, dates and stretches of random binary.
QByteArray mixedData(qsizetype size, quint32 seed = 1);

void write(const QString& path, const QByteArray& contents);
// The whole file; a null array when it cannot be read.
QByteArray read(const QString& path);
// Every entry of the folder, hidden ones included.
QStringList entries(const QString& folder);
// Runs a program and returns its exit code (-1 when it does not run).
int run(const QString& program, const QStringList& arguments);

} // namespace BackupTestFiles
