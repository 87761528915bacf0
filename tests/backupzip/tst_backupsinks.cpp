// The sinks a backup is written to as it comes: what reaches the target on
// commit(), and what is left when they are aborted or fail.
#include "BackupTestFiles.h"
#include "backupzip/codec/CopySink.h"
#include "backupzip/codec/ZstdSink.h"
#include "backupzip/library/Backup.h"

#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <system_error>
#include <zstd.h>

using namespace BackupTestFiles;

namespace {

// Selects the sink under test. Nearly all the tests run once for each value, which holds both
// sinks to the same rules.
enum class Kind { Copy, Zstd };

// Opening happens in the constructor, so a target that cannot be written makes this function throw
// std::system_error.
std::unique_ptr<BackupSink> makeSink(Kind kind, const QString& target) {
    if (kind == Kind::Zstd)
        return std::make_unique<ZstdSink>(target.toStdString());
    return std::make_unique<CopySink>(target.toStdString());
}

// `data` in pieces of the given sizes, the last one repeated to the end.
void writeInPieces(BackupSink& sink, const QByteArray& data, const QList<qsizetype>& pieces) {
    // The list must not be empty unless the data is, and its sizes must be above zero or the loop
    // would not end. With 5,000,007 bytes and sizes 1, 32767, 32769, 100003, the first three
    // writes reach offset 65,537; 49 writes of 100,003 follow, then a last one of 34,323. Empty
    // data makes no write at all.
    qsizetype done = 0;
    for (qsizetype i = 0; done < data.size(); ++i) {
        const qsizetype size = std::min(pieces[std::min(i, pieces.size() - 1)], data.size() - done);
        sink.write(data.constData() + done, static_cast<std::size_t>(size));
        done += size;
    }
}

// What the target holds, unpacked when compressed.
QByteArray plainContents(Kind kind, const QString& target) {
    if (kind == Kind::Copy)
        return contentOf(target);
    // Unpacked beside the target and removed again, so that a later listing of the folder shows
    // only what the sink left.
    const QString plain = target + ".plain";
    // A failure gives a text rather than an empty array, which would pass for the row where
    // nothing was written.
    if (UnZip(target.toUtf8().constData(), plain.toUtf8().constData()) != 0)
        return "(does not unpack)";
    const QByteArray contents = contentOf(plain);
    QFile::remove(plain);
    return contents;
}

// The error code of the std::system_error that `call` throws.
template <typename Call> std::error_code errorOf(Call call) {
    try {
        call();
    } catch (const std::system_error& error) {
        return error.code();
    }
    // A default error code means no error, so it differs from every failure the tests expect.
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(std::errc)

class TestBackupSinks : public QObject {
    Q_OBJECT
private slots:
    void init();
    void commitReplacesTarget_data();
    void commitReplacesTarget();
    void zstdFrameOfUnknownSize();
    void abortLeavesTarget_data();
    void abortLeavesTarget();
    void unwritableTarget_data();
    void unwritableTarget();
    void failedCommitLeavesNothing_data();
    void failedCommitLeavesNothing();
    void fullDiskLeavesTarget_data();
    void fullDiskLeavesTarget();

private:
    // Not a slot, so Qt Test does not run it as a test; the _data functions call it.
    void kinds();

    QTemporaryDir dir;
    QString folder;
    QString target;
};

void TestBackupSinks::init() {
    // Qt Test calls init() before each row, and rows of one test share its function name. The
    // folder is therefore emptied each time, and every row starts without a target.
    folder = dir.filePath(QString::fromLatin1(QTest::currentTestFunction()));
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(QDir().mkpath(folder));
    // The space and the accent put the path's conversion to UTF-8 to the test in every row.
    target = folder + "/sauvegarde é.gbx";
}

void TestBackupSinks::kinds() {
    QTest::addColumn<Kind>("kind");
    QTest::newRow("copy") << Kind::Copy;
    QTest::newRow("zstd") << Kind::Zstd;
}

void TestBackupSinks::commitReplacesTarget_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<qsizetype>>("pieces");
    QTest::addColumn<bool>("replaces");
    const QByteArray large = mixedData(5'000'000 + 7, 4);
    for (const Kind kind : {Kind::Copy, Kind::Zstd}) {
        const char* name = kind == Kind::Copy ? "copy" : "zstd";
        // No write() comes before commit() here: the copy must be an empty file, and the
        // compressed target must still unpack to nothing.
        QTest::addRow("%s, nothing written", name)
            << kind << QByteArray() << QList<qsizetype>{1} << false;
        // The older backup is longer than the new one, so any of its bytes left behind the new
        // content would show.
        QTest::addRow("%s, one byte", name)
            << kind << QByteArray("x") << QList<qsizetype>{1} << true;
        // Pieces that straddle the writer's buffers, then larger than all of them.
        QTest::addRow("%s, odd pieces", name)
            << kind << large << QList<qsizetype>{1, 32767, 32769, 100003} << true;
        QTest::addRow("%s, pieces of 3 MB", name)
            << kind << large << QList<qsizetype>{3'000'000} << false;
    }
}

void TestBackupSinks::commitReplacesTarget() {
    QFETCH(Kind, kind);
    QFETCH(QByteArray, data);
    QFETCH(QList<qsizetype>, pieces);
    QFETCH(bool, replaces);
    if (replaces)
        writeOrAbort(target, "an older backup, longer than one byte");

    // The sink is still alive during the checks below, so commit() alone must have completed the
    // target, without help from the destructor.
    const auto sink = makeSink(kind, target);
    writeInPieces(*sink, data, pieces);
    sink->commit();

    QVERIFY(plainContents(kind, target) == data);
    // Any working file the sink used must be gone as well.
    QCOMPARE(entries(folder), QStringList{QFileInfo(target).fileName()});
}

// The frame that Zip makes of a file, but without its size, which the
// sink does not know: one frame with its checksum, which zstd -d opens.
void TestBackupSinks::zstdFrameOfUnknownSize() {
    const QByteArray data = mixedData(3'000'000, 8);
    ZstdSink sink(target.toStdString());
    writeInPieces(sink, data, {65536});
    sink.commit();

    const QByteArray frame = contentOf(target);
    QCOMPARE(ZSTD_getFrameContentSize(frame.constData(), frame.size()), ZSTD_CONTENTSIZE_UNKNOWN);
    // The frame header's descriptor, after the magic number: bit 2 says a
    // checksum ends the frame.
    QVERIFY(frame.size() > 4 && (frame[4] & 0x04) != 0);
    // The first frame is as long as the whole file, so no second frame and no stray bytes follow
    // it.
    QCOMPARE(ZSTD_findFrameCompressedSize(frame.constData(), frame.size()),
             std::size_t(frame.size()));
    // Needs the zstd command on the machine; it reads the frame independently of the program's own
    // UnZip.
    QCOMPARE(run("zstd", {"-q", "-d", target, "-o", folder + "/cli.gbk"}), 0);
    QVERIFY(contentOf(folder + "/cli.gbk") == data);
}

void TestBackupSinks::abortLeavesTarget_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<bool>("explicitly");
    for (const Kind kind : {Kind::Copy, Kind::Zstd}) {
        const char* name = kind == Kind::Copy ? "copy" : "zstd";
        QTest::addRow("%s, abort() over a backup", name) << kind << true << true;
        QTest::addRow("%s, abort(), no target", name) << kind << false << true;
        QTest::addRow("%s, destroyed over a backup", name) << kind << true << false;
        QTest::addRow("%s, destroyed, no target", name) << kind << false << false;
    }
}

void TestBackupSinks::abortLeavesTarget() {
    QFETCH(Kind, kind);
    QFETCH(bool, targetExists);
    QFETCH(bool, explicitly);
    if (targetExists)
        writeOrAbort(target, "an older backup");
    // Taken before the sink opens: empty when there is no target, else just the older backup. One
    // comparison then serves both cases.
    const QStringList before = entries(folder);

    auto sink = makeSink(kind, target);
    // Fifteen writes of 200,000 bytes, so the sink is abandoned with a good amount of data already
    // handed over.
    writeInPieces(*sink, mixedData(3'000'000, 5), {200000});
    if (explicitly) {
        sink->abort();
        // A second abort() must be harmless.
        sink->abort();
        // A closed sink takes nothing more.
        QCOMPARE(errorOf([&] { sink->write("x", 1); }),
                 std::make_error_code(std::errc::bad_file_descriptor));
    }
    // For the rows without abort(), this destruction is what abandons the backup, so it has to
    // come before the folder is listed.
    sink.reset();

    QCOMPARE(entries(folder), before);
    if (targetExists)
        QCOMPARE(contentOf(target), QByteArray("an older backup"));
}

void TestBackupSinks::unwritableTarget_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::errc>("reason");
    for (const Kind kind : {Kind::Copy, Kind::Zstd}) {
        const char* kindName = kind == Kind::Copy ? "copy" : "zstd";
        QTest::addRow("%s, missing folder", kindName)
            << kind << "absent/base.gbx" << std::errc::no_such_file_or_directory;
        QTest::addRow("%s, below a file", kindName)
            << kind << "fichier/base.gbx" << std::errc::not_a_directory;
    }
}

// No folder is made, and the failure says why.
void TestBackupSinks::unwritableTarget() {
    QFETCH(Kind, kind);
    QFETCH(QString, name);
    QFETCH(std::errc, reason);
    writeOrAbort(folder + "/fichier", "a file");

    // Nothing is written: the error must come from opening the sink, before any data is accepted.
    QCOMPARE(errorOf([&] { makeSink(kind, folder + "/" + name); }), std::make_error_code(reason));
    QCOMPARE(entries(folder), QStringList{"fichier"});
}

void TestBackupSinks::failedCommitLeavesNothing_data() {
    kinds();
}

// The target became a folder with something inside, which no rename replaces.
void TestBackupSinks::failedCommitLeavesNothing() {
    QFETCH(Kind, kind);
    // Opened while the target's name is still free, so that opening and writing succeed and only
    // commit() meets the folder.
    const auto sink = makeSink(kind, target);
    writeInPieces(*sink, mixedData(100000), {4096});
    QVERIFY(QDir().mkpath(target + "/dedans"));

    const std::error_code error = errorOf([&] { sink->commit(); });

    // Systems may report a file renamed onto a filled folder in either way, so both codes are
    // accepted.
    QVERIFY2(error == std::errc::is_a_directory || error == std::errc::directory_not_empty,
             error.message().c_str());
    // The sink has not been destroyed yet, so the failed commit() itself must have cleaned up its
    // working file.
    QCOMPARE(entries(folder), QStringList{QFileInfo(target).fileName()});
    QCOMPARE(entries(target), QStringList{"dedans"});
}

void TestBackupSinks::fullDiskLeavesTarget_data() {
    kinds();
}

// A full disk, played by a limit on the size of the files this process
// writes: the failure comes from the writer's thread, in write() or commit().
void TestBackupSinks::fullDiskLeavesTarget() {
    QFETCH(Kind, kind);
    writeOrAbort(target, "an older backup");
    const QStringList before = entries(folder);
    const QByteArray data = mixedData(8'000'000, 6);

    struct rlimit limit {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Only the soft limit drops, to 262,144 bytes. The hard limit is kept, since a process without
    // privileges could not raise it again afterwards.
    const struct rlimit small { 256 << 10, limit.rlim_max };
    // By default this signal ends the process. Ignored, it lets the write past the limit fail with
    // EFBIG, the error expected below.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The sink lives inside the call, so it is destroyed, and its leftovers dealt with, before the
    // limit is lifted and the folder listed.
    const std::error_code error = errorOf([&] {
        const auto sink = makeSink(kind, target);
        writeInPieces(*sink, data, {1 << 20});
        sink->commit();
    });
    // Restored before the result is checked: a failed QCOMPARE returns from the function, and the
    // low limit would then spoil later writes.
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(error, std::make_error_code(std::errc::file_too_large));
    QCOMPARE(contentOf(target), QByteArray("an older backup"));
    QCOMPARE(entries(folder), before);
}

QTEST_GUILESS_MAIN(TestBackupSinks)
#include "tst_backupsinks.moc"
