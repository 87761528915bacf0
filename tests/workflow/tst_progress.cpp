// How a percentage and a time left are made of what an operation tells, the
// note of a backup's contents that a .gbz carries after its data, and the
// sizes of earlier backups remembered in the working folder.
#include "EnvironmentScope.h"
#include "utils/FonctionsUtiles.h"
#include "workflow/progress/BackupContentsRecorder.h"
#include "workflow/progress/BackupSizeMemory.h"
#include "workflow/progress/ProgressTracker.h"
#include "workflow/progress/RestoreProgress.h"
#include "workflow/storage/BackupContents.h"
#include "workflow/storage/GbzFormat.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One step fed to the tracker by a row of tracker_data(): a phase, how much of it is done from 0
// to 1, and the moment it is told.
struct Report {
    int phase; // -1: finish()
    double fraction;
    // Counted from the moment plan() is called, not from the report before.
    double atSeconds;
};

// Contents that the reader accepts: the index total equals the sum over the tables, 2 + 0.
// contentsNotFound() starts from here and breaks one thing at a time. The name with Ü takes more
// than one byte for a letter, so lengths counted in characters would show.
BackupContents sample() {
    BackupContents contents;
    contents.backupBytes = 500'000'000;
    contents.lines = 12;
    contents.indexes = 2;
    contents.tables = {{"CLIENTS", 20000, 400'000'000, 2}, {"PAYS Ü", 3, 10'000'000, 0}};
    return contents;
}

// Mind the order: the last argument is written first. It stands for the backup's data, which the
// frame of contents follows at the end of a .gbz.
void writeBytes(const QString& path, const std::vector<char>& bytes, const std::string& before) {
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << before;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

// Makes the types usable in addColumn() and QFETCH. The macro specializes a Qt template, so it
// must stay outside any namespace and before the first use.
Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(std::vector<Report>)
Q_DECLARE_METATYPE(OperationProgress)

class TestProgress : public QObject {
    Q_OBJECT
private slots:
    void tracker_data();
    void tracker();
    void contentsFrame();
    void contentsNotFound_data();
    void contentsNotFound();
    void recorder();
    void restoreProgress();
    void sizeMemoryOwnFileOnly_data();
    void sizeMemoryOwnFileOnly();
};

// In the expected value the first number is the percentage and the second the seconds left; -1
// means not known. Costs are relative weights, one for each phase.
void TestProgress::tracker_data() {
    QTest::addColumn<std::vector<double>>("costs");
    QTest::addColumn<std::vector<Report>>("reports");
    QTest::addColumn<OperationProgress>("expected");
    using R = std::vector<Report>;
    using C = std::vector<double>;
    // A single phase fills the whole bar whatever its cost, 2 here. After one second no time left
    // is told yet.
    QTest::newRow("half of one phase") << C{2} << R{{0, 0.5, 1}} << OperationProgress{50, -1};
    // The later report of 0.3 is lower than what was shown, so 60 stays.
    QTest::newRow("never goes back")
        << C{1} << R{{0, 0.6, 1}, {0, 0.3, 2}} << OperationProgress{60, -1};
    // 100 is kept for finish(): a last phase fully reported does not yet mean that the operation
    // has succeeded.
    QTest::newRow("done is 99 until finished")
        << C{1} << R{{0, 1.0, 1}} << OperationProgress{99, -1};
    QTest::newRow("finished") << C{1} << R{{0, 0.4, 1}, {-1, 0, 2}} << OperationProgress{100, 0};
    // Phase 0 was never reported but counts as done once phase 1 reports: (1 + 0.5 × 3) / 4 =
    // 0.625, cut down to 62.
    QTest::newRow("phases weigh their cost")
        << C{1, 3} << R{{1, 0.5, 1}} << OperationProgress{62, -1};
    // 4 seconds for 0.4 of the work make 10 in all, so 6 are left.
    QTest::newRow("time left after three seconds")
        << C{1} << R{{0, 0.4, 4}} << OperationProgress{40, 6};
    // Enough time has passed, but 1 percent is too little to judge by: the same sum would give 495
    // seconds.
    QTest::newRow("no time left from a start")
        << C{1} << R{{0, 0.01, 5}} << OperationProgress{1, -1};
    // One unknown cost makes the whole plan unknown, even while the phase under way has a known
    // one.
    QTest::newRow("unknown cost: indeterminate")
        << C{1, -1} << R{{0, 0.5, 4}} << OperationProgress{-1, -1};
    // A phase of cost 0 takes no share of the bar, so a quarter of phase 1 is 25.
    QTest::newRow("free phase") << C{0, 1} << R{{1, 0.25, 1}} << OperationProgress{25, -1};
}

void TestProgress::tracker() {
    QFETCH(std::vector<double>, costs);
    QFETCH(std::vector<Report>, reports);
    QFETCH(OperationProgress, expected);
    // A made-up clock: the tracker asks the lambda below, which returns now, so the rows move time
    // forward without sleeping. now must outlive the tracker, as it is captured by reference.
    const auto start = ProgressTracker::Clock::time_point{};
    auto now = start;
    std::vector<OperationProgress> heard;
    ProgressTracker tracker([&](const OperationProgress& shown) { heard.push_back(shown); },
                            [&] { return now; });
    tracker.plan(costs);
    for (const Report& report : reports) {
        now = start + std::chrono::milliseconds(static_cast<int>(report.atSeconds * 1000));
        if (report.phase < 0)
            tracker.finish();
        else
            tracker.report(static_cast<std::size_t>(report.phase), report.fraction);
    }
    QCOMPARE(tracker.current(), expected);
    // The listener is to be called on a change alone, and the percentage it hears must not drop,
    // whatever the reports say.
    for (std::size_t i = 1; i < heard.size(); ++i) {
        QVERIFY(heard[i] != heard[i - 1]);
        QVERIFY(heard[i].percent >= heard[i - 1].percent);
    }
}

void TestProgress::contentsFrame() {
    const QTemporaryDir dir;
    const QString path = dir.filePath("frame.gbz");
    const std::vector<char> frame = GbzFormat::contentsFrame(sample());
    // zstd's skippable frame: its magic, then its length, little endian.
    QCOMPARE(static_cast<unsigned char>(frame[0]), 0x5Fu);
    QCOMPARE(static_cast<unsigned char>(frame[3]), 0x18u);
    // The length counts what follows the 8 bytes of magic and length, so a length of 100 means a
    // frame of 108 bytes. Just its two low bytes are read here, enough for a note below 65536
    // bytes.
    QCOMPARE(frame.size(),
             static_cast<std::size_t>(static_cast<unsigned char>(frame[4]) +
                                      (static_cast<unsigned char>(frame[5]) << 8) + 8));
    // 3000 bytes that are no zstd data stand before the frame: the reader has to find it from the
    // end of the file, without unpacking what comes first.
    writeBytes(path, frame, std::string(3000, 'x'));
    const auto read = GbzFormat::contentsOf(path.toStdString());
    QVERIFY(read);
    QCOMPARE(*read, sample());
}

// Codes 1 to 3 damage the bytes of the frame, 0 and 4 leave it out, and 5 and 6 keep it well
// formed but with numbers that must not be believed.
void TestProgress::contentsNotFound_data() {
    QTest::addColumn<int>("damage");
    QTest::newRow("no frame") << 0;
    QTest::newRow("mark changed") << 1;
    QTest::newRow("first bytes cut") << 2;
    QTest::newRow("text changed") << 3;
    QTest::newRow("empty file") << 4;
    QTest::newRow("indexes that do not add up") << 5;
    QTest::newRow("a table of two billion indexes") << 6;
}

void TestProgress::contentsNotFound() {
    QFETCH(int, damage);
    const QTemporaryDir dir;
    const QString path = dir.filePath("other.gbz");
    BackupContents contents = sample();
    // The tables still add up to 2 indexes, so a total of 3 contradicts them.
    if (damage == 5)
        contents.indexes = 3;
    // Total and table are raised together, so the sum still agrees (2,000,000,000 + 0) and the
    // refusal must come from the size of the number itself.
    if (damage == 6)
        contents.indexes = contents.tables[0].indexes = 2'000'000'000;
    // Of the damages done to the bytes, 1 alters the last one, 2 takes the first two away and 3
    // alters byte 8, the first after magic and length.
    std::vector<char> frame = GbzFormat::contentsFrame(contents);
    if (damage == 0 || damage == 4)
        frame.clear();
    else if (damage == 1)
        frame.back() = 'X';
    else if (damage == 2)
        frame.erase(frame.begin(), frame.begin() + 2);
    else if (damage == 3)
        frame[8] = 'S';
    // Without a frame, code 0 leaves 100 bytes of other data and code 4 a file of no bytes at all,
    // shorter than any frame.
    writeBytes(path, frame, damage == 4 ? std::string() : std::string(100, 'z'));
    QVERIFY(!GbzFormat::contentsOf(path.toStdString()));
}

void TestProgress::recorder() {
    RecordCounts counts(RecordCounts::Output::Backup);
    BackupContentsRecorder recorder(counts);
    // Each line comes with the size the backup had reached when it was told. Index lines precede
    // the data line of their table, so both must be credited to CLIENTS, which follows them.
    const std::vector<std::pair<std::string, std::uint64_t>> output = {
        {"gbak:readied database x.fdb for backup", 0},
        {"gbak:    writing index RDB$PRIMARY1 ", 100},
        {"gbak:    writing index CLIENTS_NAME ", 100},
        {"gbak:    writing data for table CLIENTS ", 200},
        {"gbak:10000 records written ", 1200},
        {"gbak:20000 records written ", 2200},
        {"gbak:    writing data for table PAYS Ü ", 4200},
        {"gbak:3 records written ", 4250},
        {"gbak:    writing privilege for user SYSDBA ", 4300},
    };
    for (const auto& [line, bytes] : output)
        recorder.read(line, bytes);
    BackupContents expected;
    expected.backupBytes = 5000;
    expected.lines = 9;
    expected.indexes = 2;
    // A table's bytes run from its data line to the next line that is not a record count: 4200 -
    // 200 = 4000 for CLIENTS, 4300 - 4200 = 100 for PAYS Ü. Record counts are running totals, so
    // the last one, 20000, stands and is not added to 10000.
    expected.tables = {{"CLIENTS", 20000, 4000, 2}, {"PAYS Ü", 3, 100, 0}};
    // The total comes from the argument, since the backup may still grow after the last line: 5000
    // against 4300 here.
    QCOMPARE(recorder.contents(5000), expected);
}

void TestProgress::restoreProgress() {
    RestoreProgress progress(sample());
    // Beside each line stands the least fraction that must be reached after it. These are lower
    // bounds, so the weights may be tuned without rewriting the test.
    const std::vector<std::pair<std::string, double>> output = {
        {"gbak:opened file x.gbk", 0.0},
        {"gbak:restoring data for table CLIENTS", 0.0},
        {"gbak:   10000 records restored", 0.3},
        {"gbak:   20000 records restored", 0.5},
        {"gbak:restoring data for table PAYS Ü", 0.5},
        {"gbak:   3 records restored", 0.5},
        {"gbak:    activating and creating deferred index RDB$PRIMARY1", 0.6},
        {"gbak:    activating and creating deferred index CLIENTS_NAME", 0.7},
        {"gbak:finishing, closing, and going home", 0.7},
    };
    double before = 0;
    for (const auto& [line, atLeast] : output) {
        const double done = progress.read(line);
        QVERIFY2(done >= before && done >= atLeast && done <= 1, line.c_str());
        before = done;
    }
    // Halfway through the big table is about halfway through its data.
    RestoreProgress half(sample());
    half.read("gbak:restoring data for table CLIENTS");
    // Measured from the first record on, so that a jump on entering the table is not taken for
    // progress through it.
    const double start = half.read("gbak:   1 records restored");
    const double middle = half.read("gbak:   10000 records restored");
    // Half the records of CLIENTS are about 0.49 of the tables' bytes (200 of 410 million). The
    // bound of 0.25 leaves room for the share kept for the indexes.
    QVERIFY(middle - start > 0.25);
    // A restore without indexes waits for none: its data is nearly all.
    RestoreProgress noIndexes(sample(), false);
    noIndexes.read("gbak:restoring data for table CLIENTS");
    // The share is taken of the tables' bytes, not of the whole backup: 400 / 410 million is about
    // 0.976, whereas 400 / 500 would stay at 0.8 and fail.
    QVERIFY(noIndexes.read("gbak:   20000 records restored") > 0.95);
}

void TestProgress::sizeMemoryOwnFileOnly_data() {
    QTest::addColumn<QString>("planted");
    QTest::newRow("a link to a file of root's") << "link";
    QTest::newRow("a named pipe") << "pipe";
    QTest::newRow("a file of another user's") << "stranger";
}

// What stands in the working folder as backup-sizes.txt but is not a regular
// file of this user's is no memory of the program's: it is not read (a pipe
// would wait for a writer for ever) and never written through (a link would
// have the program overwrite the file it names); a new file takes its place.
void TestProgress::sizeMemoryOwnFileOnly() {
    QFETCH(QString, planted);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    EnvironmentScope environment;
    // Set before the path is asked for, so that the memory lies in the temporary folder and not
    // among the user's own files.
    environment.set("XDG_DATA_HOME", dir.path());
    const QString memory = QString::fromStdString(GetWorkFilePath("backup-sizes.txt", "", true));
    const QString secret = dir.filePath(QStringLiteral("root-only"));
    // Names the very server and database that recall() is asked for below, so that a value coming
    // back would betray that the planted file was read.
    const QByteArray secretText = "1 1 srv\t/planted.fdb\nthe file of root's\n";
    QFile file(secret);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(secretText) == secretText.size());
    file.close();
    QVERIFY(QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    if (planted == QLatin1String("link")) {
        QVERIFY(QFile::link(secret, memory));
    } else if (planted == QLatin1String("pipe")) {
        QCOMPARE(::mkfifo(QFile::encodeName(memory).constData(), 0600), 0);
    } else {
        QVERIFY(QFile::copy(secret, memory));
        // Giving a file to another user takes root's rights, so this row needs the test to run
        // with them.
        QCOMPARE(::chown(QFile::encodeName(memory).constData(), 65534, 65534), 0);
    }

    // Opening a pipe for reading blocks until a writer opens it, so the recall runs in a thread of
    // its own and the test can give up on it.
    auto recalled = std::async(std::launch::async,
                               [] { return BackupSizeMemory::recall("srv", "/planted.fdb"); });
    // Returning is not enough to end the test: the future of std::async waits in its destructor
    // for the thread. O_NONBLOCK keeps the releasing open from blocking in its turn.
    if (recalled.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        // Lets the waiting open go, so that the test ends.
        ::close(::open(QFile::encodeName(memory).constData(), O_WRONLY | O_NONBLOCK));
        QFAIL("the size memory waits for a writer of the pipe");
    }
    QVERIFY(!recalled.get().has_value());

    BackupSizeMemory::remember("srv", "/a.fdb", {1234, 56});
    QFile secretFile(secret);
    QVERIFY(secretFile.open(QIODevice::ReadOnly));
    // The file the link names must be byte for byte as before: remember() may replace the link but
    // not write through it.
    QCOMPARE(secretFile.readAll(), secretText);
    QFileInfo info(memory);
    // isFile() follows links and would be true for a link to a regular file, hence the second
    // question.
    QVERIFY(info.isFile() && !info.isSymLink());
    QCOMPARE(info.ownerId(), ::geteuid());
    const auto now = BackupSizeMemory::recall("srv", "/a.fdb");
    QVERIFY(now.has_value());
    QCOMPARE(now->bytes, std::uint64_t(1234));
    QCOMPARE(now->lines, std::uint64_t(56));
    // The new file starts from nothing: the planted entry must not have been carried over into it.
    QVERIFY(!BackupSizeMemory::recall("srv", "/planted.fdb").has_value());
}

QTEST_GUILESS_MAIN(TestProgress)
#include "tst_progress.moc"
