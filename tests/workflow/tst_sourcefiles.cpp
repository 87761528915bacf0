// Files the program reads but does not control, without a server: a restore
// source that is a pipe is opened without waiting for its writer, its reads
// wait in steps that can be stopped, and it is read once, its first bytes
// deciding how; the record of an operation under way is whole or absent and
// never waited on.
#include "workflow/storage/BackupSource.h"
#include "workflow/storage/GbzFormat.h"
#include "workflow/storage/SourceFile.h"
#include "workflow/workfolder/OperationRecord.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <zstd.h>

namespace {

struct Stop {};

QByteArray readAll(SourceFile& file, const SourceFile::WaitHook& whileWaiting = {}) {
    QByteArray all;
    char buffer[7000];
    while (const std::size_t count = file.read(buffer, sizeof buffer, whileWaiting))
        all.append(buffer, static_cast<qsizetype>(count));
    return all;
}

QByteArray readAll(BackupSource& source) {
    QByteArray all;
    char buffer[5000];
    for (;;) {
        const std::size_t count = source.read(buffer, sizeof buffer, {});
        all.append(buffer, static_cast<qsizetype>(count));
        if (count < sizeof buffer)
            return all;
    }
}

QByteArray compressed(const QByteArray& plain) {
    QByteArray packed(static_cast<qsizetype>(ZSTD_compressBound(plain.size())), '\0');
    packed.resize(static_cast<qsizetype>(
        ZSTD_compress(packed.data(), packed.size(), plain.constData(), plain.size(), 3)));
    return packed;
}

// The first records of a backup of gbak: rec_burp with its format, then
// rec_physical_db with a page size of 8 KiB; then data.
QByteArray gbakBackup() {
    QByteArray backup;
    backup.append('\0').append('\2').append('\1').append('\12').append('\0');
    backup.append('\16').append('\5').append('\2').append('\0').append('\40').append('\0');
    for (int i = 0; i < 30000; ++i)
        backup.append(QByteArray::number(i)).append(' ');
    return backup;
}

bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

class TestSourceFiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pipeNobodyWrites();
    void pipeWrittenInPieces();
    void pipeWhoseWriterLeftFirst();
    void notAFile();
    void contentsDecide_data();
    void contentsDecide();
    void provenWhole_data();
    void provenWhole();
    void recordWholeOrAbsent();
    void recordNeverWaitedOn();

private:
    QTemporaryDir dir;
};

void TestSourceFiles::initTestCase() {
    QVERIFY(dir.isValid());
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
}

// Opening does not wait; reading waits in steps, each a chance to stop.
void TestSourceFiles::pipeNobodyWrites() {
    const QString path = dir.filePath(QStringLiteral("silent.gbz"));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    SourceFile file(path.toStdString());
    QVERIFY(file.isPipe());
    int steps = 0;
    char buffer[16];
    QVERIFY_THROWS_EXCEPTION(Stop, file.read(buffer, sizeof buffer, [&] {
        if (++steps == 3)
            throw Stop();
    }));
    QCOMPARE(steps, 3);
}

// A writer that comes late, writes in pieces and leaves: every byte, then
// the end.
void TestSourceFiles::pipeWrittenInPieces() {
    const QString path = dir.filePath(QStringLiteral("pieces.gbz"));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    SourceFile file(path.toStdString());
    const QByteArray expected = gbakBackup().repeated(3);
    bool wroteAll = true;
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
        for (qsizetype at = 0; at < expected.size(); at += 50000) {
            const qsizetype size = std::min<qsizetype>(50000, expected.size() - at);
            wroteAll = wroteAll && ::write(fd, expected.constData() + at,
                                           static_cast<std::size_t>(size)) == size;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(fd);
    });
    int steps = 0;
    const QByteArray read = readAll(file, [&] { ++steps; });
    writer.join();
    QVERIFY(wroteAll);
    QCOMPARE(read, expected);
    QVERIFY(steps > 0);
}

// A process substitution whose command wrote everything and ended before the
// program opened it: the pipe reports no hang-up, and still ends.
void TestSourceFiles::pipeWhoseWriterLeftFirst() {
    int ends[2];
    QCOMPARE(::pipe(ends), 0);
    const QByteArray expected("what the command wrote");
    QCOMPARE(::write(ends[1], expected.constData(), static_cast<std::size_t>(expected.size())),
             expected.size());
    ::close(ends[1]);
    SourceFile file(QStringLiteral("/proc/self/fd/%1").arg(ends[0]).toStdString());
    ::close(ends[0]);
    QVERIFY(file.isPipe());
    QCOMPARE(readAll(file), expected);
}

void TestSourceFiles::notAFile() {
    QVERIFY_THROWS_EXCEPTION(std::system_error, SourceFile(dir.path().toStdString()));
    QVERIFY_THROWS_EXCEPTION(std::system_error, SourceFile("/dev/null"));
    QVERIFY_THROWS_EXCEPTION(std::system_error,
                             SourceFile(dir.filePath(QStringLiteral("absent.gbk")).toStdString()));
}

void TestSourceFiles::contentsDecide_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("unpacked");
    QTest::addColumn<bool>("pipe");
    const QByteArray backup = gbakBackup();
    for (const bool pipe : {false, true}) {
        const QString kind = pipe ? QStringLiteral(", in a pipe") : QString();
        QTest::newRow(qPrintable("zstd named .gbk" + kind))
            << "packed.gbk" << compressed(backup) << true << pipe;
        QTest::newRow(qPrintable("gbak named .gbz" + kind))
            << "plain.gbz" << backup << false << pipe;
        QTest::newRow(qPrintable("zstd named .gbz" + kind))
            << "packed.gbz" << compressed(backup) << true << pipe;
        QTest::newRow(qPrintable("gbak named .gbk" + kind))
            << "plain.gbk" << backup << false << pipe;
    }
    // Neither: the name decides, and the unpacking or the server refuses it.
    QTest::newRow("text named .gbz") << "text.gbz" << QByteArray("not a backup") << true << false;
    QTest::newRow("text named .gbk") << "text.gbk" << QByteArray("not a backup") << false << false;
}

// Read once, from the start: the page size comes from the first bytes, and
// the whole backup follows them.
void TestSourceFiles::contentsDecide() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, unpacked);
    QFETCH(bool, pipe);
    const QString path = dir.filePath(name);
    QFile::remove(path);
    std::thread writer;
    if (pipe) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        writer = std::thread([&] { writeFile(path, content); });
    } else {
        QVERIFY(writeFile(path, content));
    }
    BackupSource source(path.toStdString());
    if (name.startsWith(QLatin1String("text"))) {
        // zstd's refusal, or the server's later on.
        if (unpacked)
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, source.start({}));
        else
            source.start({});
        QCOMPARE(source.compressed(), unpacked);
        return;
    }
    source.start({});
    QCOMPARE(source.compressed(), unpacked);
    QCOMPARE(source.pageSize(), std::optional<std::uint32_t>(8192));
    QCOMPARE(readAll(source), gbakBackup());
    if (writer.joinable())
        writer.join();
}

void TestSourceFiles::provenWhole_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("proven");
    const QByteArray backup = gbakBackup();
    const auto frame = [&](qsizetype size) {
        BackupContents contents;
        contents.backupBytes = static_cast<std::uint64_t>(size);
        const std::vector<char> bytes = GbzFormat::contentsFrame(contents);
        return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    };
    const QByteArray half = backup.left(backup.size() / 2);
    const QByteArray ours = compressed(backup) + frame(backup.size());
    QTest::newRow("a .gbz of this program") << ours << true;
    QTest::newRow("a .gbz of the zstd command line") << compressed(backup) << false;
    QTest::newRow("a .gbz of this program cut in its frame")
        << ours.left(ours.size() - 20) << false;
    // A sound zstd stream whose frame says more than it holds.
    QTest::newRow("a cut backup under the frame of the whole one")
        << compressed(half) + frame(backup.size()) << false;
    QTest::newRow("a .gbk") << backup << false;
    QTest::newRow("a .gbk followed by a frame") << backup + frame(backup.size()) << false;
}

// Only the size the program wrote beside a backup proves it whole: the
// server is handed as a file only what was.
void TestSourceFiles::provenWhole() {
    QFETCH(QByteArray, content);
    QFETCH(bool, proven);
    const QString path = dir.filePath(QStringLiteral("whole.gbz"));
    QVERIFY(writeFile(path, content));
    BackupSource source(path.toStdString());
    try {
        source.start({});
        readAll(source);
    } catch (const std::runtime_error&) {
        // zstd's refusal of a frame cut short: nothing to prove.
        QVERIFY(!proven);
        return;
    }
    QCOMPARE(source.provenWhole(), proven);
}

void TestSourceFiles::recordWholeOrAbsent() {
    QVERIFY(!OperationRecord::find());
    OperationRecord::Contents contents;
    contents.operation = "restore";
    contents.server = "localhost";
    contents.database = "/data/d é.fdb";
    contents.files = {"/w/_temp.gbk", "/w/_safety.gbk"};
    contents.scratchFolders = {"/w", "/w/replaced"};
    {
        OperationRecord record(contents);
        contents.pid = ::getpid();
        QCOMPARE(OperationRecord::find(), std::optional(contents));
        record.update([](OperationRecord::Contents& now) {
            now.replacing = true;
            now.safetyCopy = "/w/replaced/d.gbz";
            now.databases.push_back("/w/_verification.fdb");
        });
        contents.replacing = true;
        contents.safetyCopy = "/w/replaced/d.gbz";
        contents.databases = {"/w/_verification.fdb"};
        QCOMPARE(OperationRecord::find(), std::optional(contents));
        // Nothing but the record itself in the folder: the scratch file is gone.
        QCOMPARE(QDir(QFileInfo(QString::fromStdString(OperationRecord::path())).path())
                     .entryList(QDir::Files | QDir::Hidden),
                 QStringList(QStringLiteral("_operation.json")));
    }
    QVERIFY(!QFileInfo::exists(QString::fromStdString(OperationRecord::path())));
}

// A pipe or a link put in the record's place is neither waited on nor
// followed.
void TestSourceFiles::recordNeverWaitedOn() {
    const QByteArray path = QByteArray::fromStdString(OperationRecord::path());
    QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    QVERIFY(!OperationRecord::find());
    QVERIFY(QFile::remove(QString::fromUtf8(path)));
    OperationRecord::Contents contents;
    contents.operation = "backup";
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.json"));
    {
        OperationRecord record(contents);
        QVERIFY(QFile::rename(QString::fromUtf8(path), elsewhere));
    }
    QVERIFY(QFile::link(elsewhere, QString::fromUtf8(path)));
    QVERIFY(!OperationRecord::find());
    OperationRecord::remove();
    QVERIFY(QFileInfo::exists(elsewhere));
}

QTEST_MAIN(TestSourceFiles)
#include "tst_sourcefiles.moc"
