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

// `contents` compressed by the zstd command line with --long=31, from its
// input: not knowing the size, it writes none in the frame's header and keeps
// the whole window of 2 GiB there. Empty when zstd fails.
QByteArray longWindowFrame(const QByteArray& contents);

// The window that the header of `frame` asks for (RFC 8878, 3.1.1.1.2); 0 for
// a frame in a single segment, whose window is its size, or for no frame.
quint64 windowSizeOf(const QByteArray& frame);

} // namespace BackupTestFiles
