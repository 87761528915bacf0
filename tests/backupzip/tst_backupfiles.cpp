/*
 * Checks whole-file zipping and unzipping of backups against real files: first a round trip, then
 * the exact message thrown on failure and what stays on disk. The zip and unzip failure tests take
 * their cases from data rows and compare the full text, paths included, with the system's or
 * zstd's own wording as the reason. The tests share one temporary directory, so they keep apart by
 * using different file names and subfolders.
 */
#include "BackupTestFiles.h"
#include "ChildProcess.h"
#include "backupzip/pipe/BackupFiles.h"
#include "exceptions/Exception.h"

#include <QtTest>

#include <system_error>
#include <zstd.h>
#include <zstd_errors.h>

using namespace BackupTestFiles;

namespace {

// The message of the Exception that `call` throws; empty when none is thrown.
template <typename Call> std::string failureOf(Call call) {
    // An exception of another type passes through to the test runner. Callers compare with a text
    // that is never empty, so a call that does not throw fails the comparison.
    try {
        call();
    } catch (const Exception& error) {
        return error.what();
    }
    return {};
}

// Asks the standard library for the wording, so the expected text follows the platform instead of
// being fixed here.
std::string systemText(std::errc reason) {
    return std::make_error_code(reason).message();
}

// Works on its own copy, so the caller's array stays intact. The mask is not zero, so the byte is
// sure to change: 0x00 becomes 0x5a. The index must lie inside the data.
QByteArray withByteFlipped(QByteArray data, qsizetype index) {
    data[index] = char(data[index] ^ 0x5a);
    return data;
}

} // namespace

// Lets the value travel in a QVariant, which is how addColumn and QFETCH carry test data.
Q_DECLARE_METATYPE(std::errc)

class TestBackupFiles : public QObject {
    Q_OBJECT
private slots:
    void roundTripThroughNewFolders();
    void zipFailureMessage_data();
    void zipFailureMessage();
    void unzipFailureMessage_data();
    void unzipFailureMessage();
    void unzipWithoutMemoryForTheWindow();

private:
    // Lives as long as the test object, so files made for one row are still there for the next.
    QTemporaryDir dir;
};

void TestBackupFiles::roundTripThroughNewFolders() {
    const std::string source = dir.filePath("base.gbk").toStdString();
    const std::string packed = dir.filePath("base.gbz").toStdString();
    // None of the three folders exists yet: unzipping has to make them.
    const QString restored = dir.filePath("un/deux/trois/_temp.gbk");
    writeOrAbort(QString::fromStdString(source), mixedData(100000));

    ZipBackupFile(source, packed);
    UnzipBackupFile(packed, restored.toStdString());

    // The data is generated a second time, which relies on mixedData giving the same bytes for the
    // same size.
    QVERIFY(contentOf(restored) == mixedData(100000));
}

void TestBackupFiles::zipFailureMessage_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("dest");
    QTest::addColumn<std::errc>("reason");
    QTest::newRow("missing source") << "absent.gbk"
                                    << "sortie.gbz" << std::errc::no_such_file_or_directory;
    QTest::newRow("missing destination folder")
        << "present.gbk"
        << "nouveau/sortie.gbz" << std::errc::no_such_file_or_directory;
    // A regular file stands where the path needs a folder, which the system reports differently
    // from a missing one.
    QTest::newRow("destination below a file")
        << "present.gbk"
        << "present.gbk/sortie.gbz" << std::errc::not_a_directory;
}

void TestBackupFiles::zipFailureMessage() {
    QFETCH(QString, source);
    QFETCH(QString, dest);
    QFETCH(std::errc, reason);
    const QString folder = dir.filePath("zip");
    // mkpath also succeeds on a folder that exists, so the rows can share this one.
    QVERIFY(QDir().mkpath(folder));
    writeOrAbort(folder + "/present.gbk", "contents");
    const std::string from = (folder + "/" + source).toStdString();
    const std::string to = (folder + "/" + dest).toStdString();

    QCOMPARE(failureOf([&] { ZipBackupFile(from, to); }),
             "Impossible de zipper le fichier " + from + " en " + to + ": " + systemText(reason));
    // Zip creates no folder.
    QCOMPARE(entries(folder), QStringList{"present.gbk"});
}

void TestBackupFiles::unzipFailureMessage_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("reason");
    const QString plain = dir.filePath("plain.gbk");
    // A real zipped backup is made first, so that the damaged rows differ from a good file only by
    // their damage.
    writeOrAbort(plain, mixedData(200000));
    ZipBackupFile(plain.toStdString(), (plain + ".gbz").toStdString());
    const QByteArray good = contentOf(plain + ".gbz");
    QTest::newRow("not a compressed backup")
        << QByteArray("not a compressed backup") << ZSTD_getErrorString(ZSTD_error_prefix_unknown);
    // A zstd checksum fills the last four bytes of the frame. Changing one of them leaves the
    // compressed blocks intact, so the fault shows only once everything has been unpacked.
    QTest::newRow("damaged checksum")
        << withByteFlipped(good, good.size() - 2) << ZSTD_getErrorString(ZSTD_error_checksum_wrong);
    // The reason is a fixed text here, not one of zstd's error strings as in the rows above.
    QTest::newRow("cut short") << good.left(good.size() / 2) << "Compressed data is truncated";
}

void TestBackupFiles::unzipFailureMessage() {
    QFETCH(QByteArray, contents);
    QFETCH(QString, reason);
    const QString folder = dir.filePath("échec");
    // Clears what the previous row left, or its a/b folder would satisfy the check below. Removing
    // a folder that does not exist counts as success.
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(QDir().mkpath(folder));
    writeOrAbort(folder + "/abîmé.gbz", contents);
    const std::string from = (folder + "/abîmé.gbz").toStdString();
    const std::string to = (folder + "/a/b/_temp.gbk").toStdString();

    QCOMPARE(
        QString::fromStdString(failureOf([&] { UnzipBackupFile(from, to); })),
        QString::fromStdString("Impossible de dézipper le fichier " + from + " en " + to + ": ") +
            reason);
    // The folder is made before UnZip runs, whatever UnZip then says.
    QVERIFY(QFileInfo(folder + "/a/b").isDir());
    // A failed unzip must leave no partial output, even where part of the data was good.
    QCOMPARE(entries(folder + "/a/b"), QStringList{});
}

// A frame of zstd --long=31 needs 2 GiB for its window; a child process
// with 1 GiB of address space to spare plays a machine that has not got it.
void TestBackupFiles::unzipWithoutMemoryForTheWindow() {
    const QString folder = dir.filePath("mémoire");
    QVERIFY(QDir().mkpath(folder));
    writeOrAbort(folder + "/long.gbz", longWindowFrame(mixedData(1'000'000, 15)));
    const std::string from = (folder + "/long.gbz").toStdString();
    const std::string to = (folder + "/_temp.gbk").toStdString();

    // The limit is set inside the child, so this process keeps its full address space for the
    // tests that follow.
    const QByteArray failure = ChildProcess::run([&] {
        // If the limit cannot be set, this text comes back and fails the comparison, instead of
        // the unzip running with all the memory it wants.
        if (!ChildProcess::limitAddressSpace(1ULL << 30))
            return QByteArray("no limit on the address space");
        return QByteArray::fromStdString(failureOf([&] { UnzipBackupFile(from, to); }));
    });

    QCOMPARE(QString::fromUtf8(failure),
             QString::fromStdString("Impossible de dézipper le fichier " + from + " en " + to +
                                    ": " + ZSTD_getErrorString(ZSTD_error_memory_allocation)));
    QCOMPARE(entries(folder), QStringList{"long.gbz"});
}

QTEST_GUILESS_MAIN(TestBackupFiles)
#include "tst_backupfiles.moc"
