/*
 * Exercises Zip and UnZip through real files: round trips, exchange with the zstd command line,
 * damaged input, and failures of source, destination, memory and disk. Small helpers pass Qt paths
 * on as UTF-8 and build the texts that BackupLastError() is compared with. The tests share one
 * temporary folder, and many work in a subfolder of their own, so that listing its entries shows
 * whether a call left a stray file behind.
 */
#include "BackupTestFiles.h"
#include "ChildProcess.h"
#include "ServerFixture.h"
#include "backupzip/library/Backup.h"

#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <utility>
#include <zstd.h>
#include <zstd_errors.h>

using namespace BackupTestFiles;

// Makes std::errc usable as a column of test data, which Qt Test stores by meta-type.
Q_DECLARE_METATYPE(std::errc)

namespace {

// The temporary arrays from toUtf8() live until the end of the whole expression, so both pointers
// stay valid during the call.
int zip(const QString& source, const QString& dest) {
    return Zip(source.toUtf8().constData(), dest.toUtf8().constData());
}

int unzip(const QString& source, const QString& dest) {
    return UnZip(source.toUtf8().constData(), dest.toUtf8().constData());
}

// Gets a frame from Zip itself, for tests that damage it afterwards. Both working files are
// removed, so the folder is left as it was, and a failure aborts the run, because no row built
// from the frame would mean anything.
QByteArray zstdFrame(const QByteArray& contents, const QString& folder) {
    const QString plain = folder + "/frame.bin";
    writeOrAbort(plain, contents);
    if (zip(plain, plain + ".gbz") != 0)
        qFatal("Zip failed");
    QByteArray frame = contentOf(plain + ".gbz");
    QFile::remove(plain);
    QFile::remove(plain + ".gbz");
    return frame;
}

// XOR with a non-zero value always changes the byte: 0x00 becomes 0x5a, and 0x5a becomes 0x00. The
// array is taken by value, so the caller's good frame stays intact for the next row.
QByteArray withByteFlipped(QByteArray data, qsizetype index) {
    data[index] = char(data[index] ^ 0x5a);
    return data;
}

// The expected wording is asked of the standard library rather than written out, so it follows the
// platform's own.
QString systemText(std::errc reason) {
    return QString::fromStdString(std::make_error_code(reason).message());
}

QString zstdText(ZSTD_ErrorCode code) {
    return QString::fromUtf8(ZSTD_getErrorString(code));
}

// Unlike the other reasons, this one is not looked up in a library: it has to match the text of
// BackupLastError() letter for letter.
const QString truncated = QStringLiteral("Compressed data is truncated");

} // namespace

// Qt Test runs the private slots in this order, and repeats a test for each row that the slot of
// the same name ending in _data supplies.
class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void roundTripOfServerBackup();
    void relativePaths();
    void zstdCommandLineOpensOurFile();
    void weOpenZstdCommandLineFiles_data();
    void weOpenZstdCommandLineFiles();
    void largeWindowOfZstdLong();
    void largeWindowWithoutMemory();
    void unzipRejects_data();
    void unzipRejects();
    void failedCallLeavesDest_data();
    void failedCallLeavesDest();
    void zipReplacesDestAsNewFile();
    void failedWriteLeavesDest_data();
    void failedWriteLeavesDest();
    void lastErrorOfTarget_data();
    void lastErrorOfTarget();
    void lastErrorBelongsToItsCall();

private:
    QTemporaryDir dir;
};

void TestBackup::roundTrip_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::newRow("empty file") << QByteArray("");
    QTest::newRow("one byte") << QByteArray("x");
    QTest::newRow("small text") << mixedData(10000);
    // Several times the compression window and the size of a worker's job.
    QTest::newRow("30 MB, larger than the window") << mixedData(30'000'000, 7);
}

void TestBackup::roundTrip() {
    QFETCH(QByteArray, contents);
    // Paths are UTF-8, blanks included.
    const QString folder = dir.filePath("dossier été");
    QVERIFY(QDir().mkpath(folder));
    const QString source = folder + "/sauvegarde é.gbk";
    const QString packed = folder + "/sauvegarde é.gbz";
    const QString restored = folder + "/restaurée.gbk";
    writeOrAbort(source, contents);

    QCOMPARE(zip(source, packed), 0);
    QCOMPARE(unzip(packed, restored), 0);

    QVERIFY(contentOf(restored) == contents);
    QCOMPARE(entries(folder),
             QStringList({"restaurée.gbk", "sauvegarde é.gbk", "sauvegarde é.gbz"}));
    // The next row uses the same names. A restored file left over from this row could hide a call
    // that reports success without writing anything.
    QVERIFY(QDir(folder).removeRecursively());
}

void TestBackup::roundTripOfServerBackup() {
    SERVER_FIXTURE_REQUIRED();
    const QString backup = ServerFixture::freshPath("tst_backup.gbk");
    ServerFixture::gbakBackup(ServerFixture::testDatabase(), backup);
    const QByteArray original = contentOf(backup);
    // A tiny backup would make the ratio below say little. At 100001 bytes, the packed file must
    // stay under 50000.
    QVERIFY(original.size() > 100000);

    QCOMPARE(zip(backup, dir.filePath("server.gbz")), 0);
    QCOMPARE(unzip(dir.filePath("server.gbz"), dir.filePath("server.gbk")), 0);

    QVERIFY(contentOf(dir.filePath("server.gbk")) == original);
    QVERIFY(QFileInfo(dir.filePath("server.gbz")).size() < original.size() / 2);
    QFile::remove(backup);
}

void TestBackup::relativePaths() {
    const QString folder = dir.filePath("relative");
    QVERIFY(QDir().mkpath(folder));
    writeOrAbort(folder + "/plain.gbk", mixedData(5000));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder));

    // Bare names are resolved against the current folder. Both results are kept and checked only
    // once the previous folder is back, because a failing check returns at once and would leave
    // later tests running in this one.
    const int zipped = Zip("plain.gbk", "packed.gbz");
    const int unzipped = UnZip("packed.gbz", "restored.gbk");

    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(zipped, 0);
    QCOMPARE(unzipped, 0);
    QVERIFY(contentOf(folder + "/restored.gbk") == mixedData(5000));
    QCOMPARE(entries(folder), QStringList({"packed.gbz", "plain.gbk", "restored.gbk"}));
}

void TestBackup::zstdCommandLineOpensOurFile() {
    // Several jobs of the compression workers, still one frame.
    const QByteArray contents = mixedData(12'000'000, 3);
    writeOrAbort(dir.filePath("ours.gbk"), contents);
    QCOMPARE(zip(dir.filePath("ours.gbk"), dir.filePath("ours.gbz")), 0);

    QCOMPARE(run("zstd", {"-q", "-d", dir.filePath("ours.gbz"), "-o", dir.filePath("cli.gbk")}), 0);
    QVERIFY(contentOf(dir.filePath("cli.gbk")) == contents);

    // The content checksum is in the frame, so a damaged file is always caught.
    QProcess list;
    list.start("zstd", {"-lv", dir.filePath("ours.gbz")});
    QVERIFY(list.waitForFinished());
    const QString details = QString::fromUtf8(list.readAllStandardOutput());
    QVERIFY2(details.contains("Check: XXH64"), qPrintable(details));
    QVERIFY2(details.contains("Frames: 1"), qPrintable(details));
}

void TestBackup::weOpenZstdCommandLineFiles_data() {
    QTest::addColumn<QList<QByteArray>>("parts");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("one frame") << QList<QByteArray>{mixedData(200000)} << QStringList{"-3"};
    QTest::newRow("two frames one after the other, as cat joins them")
        << QList<QByteArray>{mixedData(150000, 1), mixedData(70000, 2)} << QStringList{"-1"};
    // A frame that yields no bytes must not be taken for the end of the file: the contents of the
    // second one are still to come.
    QTest::newRow("frame of an empty file, then one frame")
        << QList<QByteArray>{QByteArray(""), mixedData(1000)} << QStringList{"-3"};
    // With neither size nor checksum to go by, the end of the contents has to be found from the
    // frame's blocks alone.
    QTest::newRow("multithreaded, no size in the header, no checksum")
        << QList<QByteArray>{mixedData(6'000'000, 5)}
        << QStringList{"-T2", "--no-check", "--no-content-size"};
    QTest::newRow("level 19") << QList<QByteArray>{mixedData(300000, 6)} << QStringList{"-19"};
}

void TestBackup::weOpenZstdCommandLineFiles() {
    QFETCH(QList<QByteArray>, parts);
    QFETCH(QStringList, options);
    QByteArray joined, expected;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString plain = dir.filePath(QString("part%1").arg(i));
        writeOrAbort(plain, parts[i]);
        // The rows reuse the names part0 and part1, so -f is needed to let zstd overwrite the
        // files of the row before.
        QCOMPARE(run("zstd", options + QStringList{"-q", "-f", plain, "-o", plain + ".zst"}), 0);
        // Frames joined end to end decompress to their contents joined in the same order, so both
        // arrays grow in step.
        joined += contentOf(plain + ".zst");
        expected += parts[i];
    }
    writeOrAbort(dir.filePath("cli.gbz"), joined);

    QCOMPARE(unzip(dir.filePath("cli.gbz"), dir.filePath("cli.gbk")), 0);

    QVERIFY(contentOf(dir.filePath("cli.gbk")) == expected);
}

// zstd --long=31 makes frames with a window of 2 GiB, which zstd -d opens
// with the same option, and UnZip as it is.
void TestBackup::largeWindowOfZstdLong() {
    const QString folder = dir.filePath("long");
    QVERIFY(QDir().mkpath(folder));
    const QByteArray contents = mixedData(4'000'000, 13);
    const QByteArray frame = longWindowFrame(contents);
    // Checks the premise first: a frame with an ordinary window would make the rest pass without
    // testing anything. An empty array from a failed zstd gives 0 and stops here too.
    QCOMPARE(windowSizeOf(frame), quint64(1) << 31);
    writeOrAbort(folder + "/long.gbz", frame);
    // The tool serves as a control: if it opens the frame, a failure further down is UnZip's and
    // not the frame's.
    QCOMPARE(
        run("zstd", {"-q", "-d", "--long=31", folder + "/long.gbz", "-o", folder + "/cli.gbk"}), 0);
    QVERIFY(contentOf(folder + "/cli.gbk") == contents);

    QCOMPARE(unzip(folder + "/long.gbz", folder + "/long.gbk"), 0);

    QCOMPARE(QString::fromUtf8(BackupLastError()), QString());
    QVERIFY(contentOf(folder + "/long.gbk") == contents);
    QCOMPARE(entries(folder), QStringList({"cli.gbk", "long.gbk", "long.gbz"}));
    QVERIFY(QDir(folder).removeRecursively());
}

// A machine that cannot give the window's memory, played by a child process
// with 1 GiB of address space to spare: UnZip says that memory is short, and
// the destination keeps what it had.
void TestBackup::largeWindowWithoutMemory() {
    const QString folder = dir.filePath("short");
    QVERIFY(QDir().mkpath(folder));
    // The contents are only 1 MB, but the header gives no size, so a decoder has to provide for
    // the 2 GiB window, twice the headroom left to the child.
    writeOrAbort(folder + "/long.gbz", longWindowFrame(mixedData(1'000'000, 14)));
    writeOrAbort(folder + "/out.gbk", "previous backup");

    // The outcome travels back as text, since a check failing in the child would be recorded only
    // in the child's copy of the test. BackupLastError() is read there for the same reason. Each
    // other outcome has its own text, so the single comparison below also tells which step went
    // wrong.
    const QByteArray reason = ChildProcess::run([&] {
        if (!ChildProcess::limitAddressSpace(1ULL << 30))
            return QByteArray("no limit on the address space");
        if (unzip(folder + "/long.gbz", folder + "/out.gbk") == 0)
            return QByteArray("restored");
        return QByteArray(BackupLastError());
    });

    QCOMPARE(QString::fromUtf8(reason), zstdText(ZSTD_error_memory_allocation));
    QCOMPARE(contentOf(folder + "/out.gbk"), QByteArray("previous backup"));
    QCOMPARE(entries(folder), QStringList({"long.gbz", "out.gbk"}));
    QVERIFY(QDir(folder).removeRecursively());
}

void TestBackup::unzipRejects_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("reason");
    const QByteArray good = zstdFrame(mixedData(400000, 9), dir.path());
    const QString unknown = zstdText(ZSTD_error_prefix_unknown);
    QTest::newRow("empty file") << QByteArray("") << truncated;
    QTest::newRow("not zstd") << QByteArray("This is a plain text, not a compressed backup.\n")
                              << unknown;
    // Cut after the four bytes of the magic number and two more, before any block of data.
    QTest::newRow("only the frame header") << good.left(6) << truncated;
    QTest::newRow("truncated in the middle") << good.left(good.size() / 2) << truncated;
    QTest::newRow("truncated checksum") << good.left(good.size() - 1) << truncated;
    // Found by the checksum: the flipped byte still decodes.
    QTest::newRow("corrupted data")
        << withByteFlipped(good, good.size() / 2) << zstdText(ZSTD_error_checksum_wrong);
    // The checksum is the last four bytes of the frame, so this index falls inside it: in a frame
    // of 100 bytes it takes 96 to 99, and byte 98 is flipped. The data itself is intact.
    QTest::newRow("corrupted checksum")
        << withByteFlipped(good, good.size() - 2) << zstdText(ZSTD_error_checksum_wrong);
    // After a complete frame another may follow, so the next bytes are read as a magic number,
    // which these are not.
    QTest::newRow("garbage after the frame") << good + "garbage" << unknown;
    // The first frame decodes in full before the cut is met, so output already produced must still
    // be thrown away.
    QTest::newRow("a good frame, then a truncated one")
        << good + good.left(good.size() - 10) << truncated;
}

void TestBackup::unzipRejects() {
    QFETCH(QByteArray, source);
    QFETCH(QString, reason);
    const QString folder = dir.filePath("rejects");
    QVERIFY(QDir().mkpath(folder));
    writeOrAbort(folder + "/bad.gbz", source);

    // No destination yet: none is created.
    QVERIFY(unzip(folder + "/bad.gbz", folder + "/out.gbk") != 0);
    QCOMPARE(QString::fromUtf8(BackupLastError()), reason);
    QCOMPARE(entries(folder), QStringList{"bad.gbz"});

    // An existing destination keeps its contents.
    writeOrAbort(folder + "/out.gbk", "previous backup");
    QVERIFY(unzip(folder + "/bad.gbz", folder + "/out.gbk") != 0);
    QCOMPARE(contentOf(folder + "/out.gbk"), QByteArray("previous backup"));
    QCOMPARE(entries(folder), QStringList({"bad.gbz", "out.gbk"}));
    QVERIFY(QDir(folder).removeRecursively());
}

void TestBackup::failedCallLeavesDest_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("compressing");
    QTest::addColumn<std::errc>("reason");
    const auto missing = std::errc::no_such_file_or_directory;
    // This is the expected reason. The "folder" in the rows below is the name of a directory that
    // the test creates.
    const auto folder = std::errc::is_a_directory;
    QTest::newRow("Zip: missing source") << "missing.gbk" << true << missing;
    QTest::newRow("Zip: source is a folder") << "folder" << true << folder;
    QTest::newRow("UnZip: missing source") << "missing.gbz" << false << missing;
    QTest::newRow("UnZip: source is a folder") << "folder" << false << folder;
}

void TestBackup::failedCallLeavesDest() {
    QFETCH(QString, source);
    QFETCH(bool, compressing);
    QFETCH(std::errc, reason);
    const QString folder = dir.filePath("failures");
    // Creates the working folder and, inside it, the directory that two of the rows use as their
    // source.
    QVERIFY(QDir().mkpath(folder + "/folder"));
    writeOrAbort(folder + "/dest", "previous backup");
    const QString from = folder + "/" + source;

    QVERIFY((compressing ? zip(from, folder + "/dest") : unzip(from, folder + "/dest")) != 0);
    QCOMPARE(QString::fromUtf8(BackupLastError()), systemText(reason));

    QCOMPARE(contentOf(folder + "/dest"), QByteArray("previous backup"));
    QCOMPARE(entries(folder), QStringList({"dest", "folder"}));
    QVERIFY(QDir(folder).removeRecursively());
}

void TestBackup::zipReplacesDestAsNewFile() {
    const QString folder = dir.filePath("replace");
    QVERIFY(QDir().mkpath(folder));
    writeOrAbort(folder + "/plain.gbk", mixedData(50000));
    writeOrAbort(folder + "/packed.gbz", "older and longer contents than the new file will have");
    QCOMPARE(::chmod(QFile::encodeName(folder + "/packed.gbz").constData(), 0600), 0);
    // A fixed mask keeps the modes checked below independent of the environment. 022 takes write
    // permission from group and others, which neither 0600 nor 0640 grants, so both come through
    // unchanged.
    const mode_t mask = ::umask(022);

    QCOMPARE(zip(folder + "/plain.gbk", folder + "/packed.gbz"), 0);
    QCOMPARE(unzip(folder + "/packed.gbz", folder + "/restored.gbk"), 0);

    ::umask(mask);
    QVERIFY(contentOf(folder + "/restored.gbk") == mixedData(50000));
    // A new file whatever the old one's mode: the backup its owner's alone,
    // the restored working copy readable by the group class too, through
    // which the server's account reads it.
    for (const auto& [name, mode] : {std::pair{"/packed.gbz", 0600}, {"/restored.gbk", 0640}}) {
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(folder + name).constData(), &info), 0);
        // st_mode also holds the file type: for a regular file, 0100640 & 0777 leaves 0640.
        QCOMPARE(info.st_mode & 0777, mode_t(mode));
    }
    // A missing destination folder is not created.
    QVERIFY(zip(folder + "/plain.gbk", folder + "/missing/packed.gbz") != 0);
    QCOMPARE(entries(folder), QStringList({"packed.gbz", "plain.gbk", "restored.gbk"}));
}

void TestBackup::failedWriteLeavesDest_data() {
    QTest::addColumn<bool>("compressing");
    QTest::newRow("Zip") << true;
    QTest::newRow("UnZip") << false;
}

// A full disk, played by a limit on the size of the files this process
// writes: the write fails half way, on the writer's own thread.
void TestBackup::failedWriteLeavesDest() {
    QFETCH(bool, compressing);
    const QString folder = dir.filePath("full");
    QVERIFY(QDir().mkpath(folder));
    // Large enough for both directions to pass the 1 MiB limit below: the restored file would be
    // 20 MB, and the random stretches keep the packed one well above the limit as well.
    const QByteArray contents = mixedData(20'000'000, 11);
    writeOrAbort(folder + "/plain.gbk", contents);
    QCOMPARE(zip(folder + "/plain.gbk", folder + "/packed.gbz"), 0);
    writeOrAbort(folder + "/dest", "previous backup");
    // Taken with dest already in place, so an equal list afterwards means that no partly written
    // file remained.
    const QStringList before = entries(folder);

    struct rlimit limit {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Only the soft limit drops, to 1048576 bytes. The hard limit stays as it is, since an
    // unprivileged process could not raise it again to restore the old value.
    const struct rlimit small { 1 << 20, limit.rlim_max };
    // By default this signal ends the process. When it is ignored, the write fails with EFBIG
    // instead, the code behind file_too_large.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is checked only after the limit and the handler are back: a check failing earlier
    // would return and leave both in force for the following tests.
    const int result = compressing ? zip(folder + "/plain.gbk", folder + "/dest")
                                   : unzip(folder + "/packed.gbz", folder + "/dest");
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(result != 0);
    QCOMPARE(QString::fromUtf8(BackupLastError()), systemText(std::errc::file_too_large));
    QCOMPARE(contentOf(folder + "/dest"), QByteArray("previous backup"));
    QCOMPARE(entries(folder), before);
    QVERIFY(QDir(folder).removeRecursively());
}

void TestBackup::lastErrorOfTarget_data() {
    QTest::addColumn<QString>("dest");
    QTest::addColumn<std::errc>("reason");
    QTest::newRow("missing folder") << "absent/out.gbz" << std::errc::no_such_file_or_directory;
    // The source file stands where a folder is needed, which the system reports with a different
    // code from a folder that does not exist.
    QTest::newRow("below a regular file") << "plain.gbk/out.gbz" << std::errc::not_a_directory;
}

// Zip makes no folder, and says why it cannot write.
void TestBackup::lastErrorOfTarget() {
    QFETCH(QString, dest);
    QFETCH(std::errc, reason);
    const QString folder = dir.filePath("targets");
    QVERIFY(QDir().mkpath(folder));
    writeOrAbort(folder + "/plain.gbk", mixedData(5000));

    QVERIFY(zip(folder + "/plain.gbk", folder + "/" + dest) != 0);

    QCOMPARE(QString::fromUtf8(BackupLastError()), systemText(reason));
    // The source alone is left: the absent folder was not created, and no part of a packed file
    // stayed behind.
    QCOMPARE(entries(folder), QStringList{"plain.gbk"});
    QVERIFY(QDir(folder).removeRecursively());
}

// The text is the one of this thread's last call: a success empties it, and
// another thread's failure leaves it alone.
void TestBackup::lastErrorBelongsToItsCall() {
    const QString folder = dir.filePath("last");
    QVERIFY(QDir().mkpath(folder));
    writeOrAbort(folder + "/plain.gbk", mixedData(5000));

    // Leaves a text on this thread, which the other thread must neither see nor change.
    QVERIFY(zip(folder + "/missing.gbk", folder + "/out.gbz") != 0);
    QString otherBefore;
    QString otherAfter;
    // The thread only collects texts, because a failing check inside the lambda would return from
    // the lambda and not from the test. Joining at once means that the strings are read after the
    // thread has finished with them.
    std::thread([&] {
        otherBefore = QString::fromUtf8(BackupLastError());
        // Plain data serves as the compressed source, so the reason differs from this thread's. If
        // the call succeeded, otherAfter would stay empty and fail its comparison.
        if (unzip(folder + "/plain.gbk", folder + "/out.gbk") != 0)
            otherAfter = QString::fromUtf8(BackupLastError());
    }).join();
    QCOMPARE(otherBefore, QString());
    QCOMPARE(otherAfter, zstdText(ZSTD_error_prefix_unknown));
    QCOMPARE(QString::fromUtf8(BackupLastError()),
             systemText(std::errc::no_such_file_or_directory));

    QCOMPARE(zip(folder + "/plain.gbk", folder + "/out.gbz"), 0);
    QCOMPARE(QString::fromUtf8(BackupLastError()), QString());
    // Called directly, because the zip() helper cannot pass a null pointer: even a null QString
    // becomes a valid empty string.
    QCOMPARE(Zip(nullptr, "out.gbz"), 1);
    QCOMPARE(QString::fromUtf8(BackupLastError()), systemText(std::errc::invalid_argument));
    QVERIFY(QDir(folder).removeRecursively());
}

// Nothing here needs widgets, so the test runs with a core application and no display.
QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
