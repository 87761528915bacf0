// The frame of facts at the end of a .gbz or a .nbz, without a server: its
// bytes are those the backups already written carry, and a file, its open
// descriptor and ranges of bytes (an object of a store) all find the same
// text, or none at the same damage.
#include "workflow/storage/FileStream.h"
#include "workflow/storage/GbzFormat.h"
#include "workflow/storage/NbzFormat.h"
#include "workflow/storage/TrailingFrame.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::vector<char> bytesOf(const QByteArray& bytes) {
    return {bytes.begin(), bytes.end()};
}

QByteArray little(std::uint32_t value) {
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(static_cast<char>((value >> shift) & 0xFF));
    return bytes;
}

// A frame as this program has always written it: zstd's last skippable
// magic, the length of what follows, the text, its length, the mark.
QByteArray frameAsWritten(const QByteArray& text) {
    return little(0x184D2A5F) + little(static_cast<std::uint32_t>(text.size() + 8)) + text +
           little(static_cast<std::uint32_t>(text.size())) + "SRBC";
}

TrailingFrame::ReadAt rangesOf(const QByteArray& bytes) {
    return [&bytes](char* buffer, std::size_t count, std::uint64_t offset) {
        const auto size = static_cast<std::uint64_t>(bytes.size());
        if (offset > size || count > size - offset)
            return false;
        std::memcpy(buffer, bytes.constData() + offset, count);
        return true;
    };
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestTrailingFrame : public QObject {
    Q_OBJECT

private slots:
    void framesAsWritten_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("a few facts") << QByteArray("saverestore page backup 1\nlevel 0\n");
        QTest::newRow("no text") << QByteArray();
        QTest::newRow("text ending as a mark does") << QByteArray("x\x02\0\0\0SRBC", 9);
    }
    void framesAsWritten() {
        QFETCH(QByteArray, text);
        QCOMPARE(TrailingFrame::make(text.toStdString()), bytesOf(frameAsWritten(text)));
    }

    // A .gbz and a .nbz of an earlier version read as they always have.
    void backupsWrittenBefore() {
        const QTemporaryDir dir;
        const auto written = [&](const QString& name, const QByteArray& text) {
            writeFile(dir.filePath(name), QByteArray("\x28\xB5\x2F\xFD", 4) +
                                              QByteArray(5000, 'z') + frameAsWritten(text));
            return dir.filePath(name).toStdString();
        };
        const BackupContents contents{
            .backupBytes = 5000,
            .lines = 12,
            .indexes = 1,
            .tables = {{.name = "CLIENTS", .records = 3, .bytes = 400, .indexes = 1}}};
        const QByteArray contentsText = "saverestore contents 1\n"
                                        "backup 5000\n"
                                        "lines 12\n"
                                        "indexes 1\n"
                                        "table 3 400 1 CLIENTS\n";
        QCOMPARE(GbzFormat::contentsOf(written("old.gbz", contentsText)), contents);
        const PageBackupFacts facts{
            .level = 1, .guid = "{B}", .previousGuid = "{A}", .scn = 7, .pageSize = 8192};
        const QByteArray factsText = "saverestore page backup 1\n"
                                     "level 1\n"
                                     "guid {B}\n"
                                     "previous {A}\n"
                                     "scn 7\n"
                                     "page-size 8192\n";
        QCOMPARE(NbzFormat::factsOf(written("old.nbz", factsText)), facts);
    }

    // Each way of reading finds the text of an intact frame, and none of a
    // damaged one.
    void readersAgree_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("found");
        const QByteArray before(3000, 'b');
        const QByteArray frame = frameAsWritten("facts\n");
        const auto changed = [&](qsizetype at, char byte) {
            QByteArray bytes = before + frame;
            bytes[before.size() + at] = byte;
            return bytes;
        };
        QTest::newRow("frame at the end") << before + frame << true;
        QTest::newRow("nothing before the frame") << frame << true;
        QTest::newRow("no frame") << before << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("mark changed") << changed(frame.size() - 1, 'X') << false;
        QTest::newRow("magic changed") << changed(0, 'Y') << false;
        QTest::newRow("frame length changed") << changed(4, 0x0F) << false;
        QTest::newRow("first bytes cut") << frame.mid(2) << false;
        QTest::newRow("text longer than the bytes")
            << little(200) + QByteArray("SRBC") + little(200) + QByteArray("SRBC") << false;
        // Larger than the facts of any database this program backs up.
        QTest::newRow("text over 16 MiB")
            << before + frameAsWritten(QByteArray(16 * 1024 * 1024 + 1, 't')) << false;
    }
    void readersAgree() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, found);
        const std::optional<std::string> expected =
            found ? std::optional<std::string>("facts\n") : std::nullopt;
        QCOMPARE(TrailingFrame::textOf(static_cast<std::uint64_t>(bytes.size()), rangesOf(bytes)),
                 expected);
        const QTemporaryDir dir;
        const QString path = dir.filePath("backup.gbz");
        writeFile(path, bytes);
        QCOMPARE(TrailingFrame::textOf(path.toStdString()), expected);
        FileStream file(path.toStdString());
        char first = 0;
        const std::size_t firstRead = bytes.isEmpty() ? 0 : 1;
        QCOMPARE(file.read(&first, 1, {}), firstRead);
        QCOMPARE(TrailingFrame::textOf(file), expected);
        // Read at given offsets: the reading from the start goes on where it was.
        QByteArray rest(bytes.size(), '\0');
        rest.resize(static_cast<qsizetype>(file.read(rest.data(), rest.size(), {})));
        QCOMPARE(rest, bytes.mid(static_cast<qsizetype>(firstRead)));
    }

    // A pipe has no end to read first; a folder or a missing file has no frame.
    void noEndToRead() {
        const QTemporaryDir dir;
        const QString pipe = dir.filePath("pipe.gbz");
        QCOMPARE(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
        QVERIFY(!TrailingFrame::textOf(pipe.toStdString()));
        QVERIFY(!TrailingFrame::textOf(dir.path().toStdString()));
        QVERIFY(!TrailingFrame::textOf(dir.filePath("missing.gbz").toStdString()));
        QVERIFY(!TrailingFrame::textOf(FileStream(pipe.toStdString())));
    }
};

QTEST_GUILESS_MAIN(TestTrailingFrame)
#include "tst_trailingframe.moc"
