/*
 * Makes input for the compression tests: reproducible mixed bytes, a frame made by the zstd tool
 * with a long window, and the window size read back from such a frame's header. The functions
 * share no state. A test can chain them, using the last to confirm that the second gave the window
 * it needs.
 */
#include "BackupTestFiles.h"

#include <QProcess>
#include <QRandomGenerator>

namespace BackupTestFiles {

QByteArray mixedData(qsizetype size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray data;
    // The last record may run past the size, by less than the 4096 spare bytes, before truncate()
    // cuts it.
    data.reserve(size + 4096);
    for (quint32 record = 0; data.size() < size; ++record) {
        switch (random.bounded(4)) {
        case 0:
            data += "Client n° " + QByteArray::number(record) + " - livraison standard;";
            break;
        case 1:
            data += QByteArray::number(random.generate64()) + ";2024-03-" +
                    QByteArray::number(1 + record % 28) + ";";
            break;
        case 2: {
            // From 64 to 572 bytes in multiples of four, as fillRange() writes whole 32-bit words.
            QByteArray binary(4 * (16 + random.bounded(128)), Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32*>(binary.data()), binary.size() / 4);
            data += binary;
            break;
        }
        default:
            data += QByteArray(random.bounded(200), char(record));
        }
    }
    data.truncate(size);
    return data;
}

QByteArray longWindowFrame(const QByteArray& contents) {
    QProcess zstd;
    zstd.start(QStringLiteral("zstd"), {"-q", "--long=31", "-c"});
    if (!zstd.waitForStarted())
        return {};
    zstd.write(contents);
    // Without this end of input, zstd would wait for more until the timeout.
    zstd.closeWriteChannel();
    if (!zstd.waitForFinished(120000) || zstd.exitStatus() != QProcess::NormalExit ||
        zstd.exitCode() != 0)
        return {};
    return zstd.readAllStandardOutput();
}

quint64 windowSizeOf(const QByteArray& frame) {
    // After the magic number, the frame header's descriptor: bit 5 says a
    // single segment. Then the window descriptor: an exponent over 10, and
    // eighths of it more.
    if (frame.size() < 6 || (frame[4] & 0x20) != 0)
        return 0;
    // For example 168 gives 168 >> 3 = 21 and no eighths, so 2^31 bytes.
    const auto descriptor = static_cast<unsigned char>(frame[5]);
    const quint64 base = quint64(1) << (10 + (descriptor >> 3));
    return base + base / 8 * (descriptor & 7);
}

} // namespace BackupTestFiles
