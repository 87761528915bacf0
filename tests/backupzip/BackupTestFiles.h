#pragma once

#include "TestFiles.h"
#include "TestProcess.h"

#include <QByteArray>

// What the tests of backupzip/ share.
namespace BackupTestFiles {

// Deterministic bytes that compress like a real backup would: runs of
// repeated text, counters, dates and stretches of random binary.
QByteArray mixedData(qsizetype size, quint32 seed = 1);

using TestFiles::contentOf;
using TestFiles::entries;
using TestFiles::writeOrAbort;

// The zstd command line, given as long as the large files take, its messages
// shown with the test's.
inline int run(const QString& program, const QStringList& arguments) {
    return TestProcess::run(program, arguments, 120000, QProcess::ForwardedChannels);
}

} // namespace BackupTestFiles
