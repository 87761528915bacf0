// history/ without a server or a window: appends of several processes at
// once and of a killed one never leave a broken line, the file stays under
// its bound and keeps its newest lines; the records, the monitoring status,
// the metrics text and the window's line from records of known times.
#include "EnvironmentScope.h"
#include "TestFiles.h"
#include "history/BackupMetrics.h"
#include "history/BackupStatus.h"
#include "history/HistoryFile.h"
#include "history/LastBackupText.h"
#include "history/OperationHistory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <map>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace TestFiles;

namespace {

// Line `number` of writer `writer`, padded to about 100 bytes.
std::string numberedLine(int writer, int number) {
    // Both numbers at their longest, 11 characters each, give 108 bytes, so 128 hold any line with
    // its closing zero. With two one-digit numbers a line is 88 bytes, and each further digit adds
    // one; the sizes checked below follow from this.
    char line[128];
    std::snprintf(line, sizeof line, "{\"writer\":%d,\"n\":%d,\"pad\":\"%060d\"}\n", writer, number,
                  0);
    return line;
}

// Takes a line without its newline, as HistoryFile::lines() returns it, and says whether it is
// whole. The sscanf count proves the two numbers and a pad, but not that the pad is complete or
// that the closing quote and brace follow. The length, compared with the same line written afresh,
// settles both, so a line cut in its pad or two lines run together are refused.
bool readNumbered(const std::string& line, int& writer, int& number) {
    // The pattern takes at most 70 digits, so 80 characters also hold the closing zero. A whole
    // pad has 60, which leaves room to read a pad that is too long and refuse it by its length.
    char pad[80];
    return std::sscanf(line.c_str(), "{\"writer\":%d,\"n\":%d,\"pad\":\"%70[0-9]\"}", &writer,
                       &number, pad) == 3 &&
           line.size() + 1 == numberedLine(writer, number).size();
}

// Lines 0 to `count` - 1 of `writer`.
std::string numberedLines(int writer, int count) {
    // Built in memory and written in one go by the callers, so that a file of 40000 lines does not
    // cost 40000 appends and is not rotated on the way.
    std::string lines;
    for (int n = 0; n < count; ++n)
        lines += numberedLine(writer, n);
    return lines;
}

// The number of the first of `lines` when they are lines of writer 0
// numbered one after the other up to `count` - 1; -1 otherwise, or when
// there are none.
int newestRun(const std::vector<std::string>& lines, int count) {
    // Without this, an empty list would give `count` itself as the first number and pass for a
    // valid run.
    if (lines.empty())
        return -1;
    // The last line has to be `count` - 1, so the number of lines alone fixes the first one: 89
    // lines of 40000 must begin at 39911. The loop then checks each line against its place, which
    // finds a gap, a repeat or a wrong order.
    const int first = count - int(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int writer = -1;
        int number = -1;
        if (!readNumbered(lines[i], writer, number) || writer != 0 || number != first + int(i))
            return -1;
    }
    return first;
}

// Starts a process that appends `count` lines (-1: without end) to `path`.
pid_t startWriter(const std::string& path, std::size_t bound, int writer, int count) {
    // Each writer is a process and not a thread, because the locking to be tested is between
    // processes, and because only a process can be killed in the middle of a write.
    const pid_t pid = ::fork();
    // The child must not return into the test, or two processes would go on running the test
    // program. It leaves by _exit, which runs no exit handlers and does not flush output buffers
    // copied from the parent, so nothing is printed twice.
    if (pid == 0) {
        // Opened after the fork, so each writer has a HistoryFile of its own and shares no object
        // with the other writers or with the test.
        const HistoryFile file(path, bound);
        for (int n = 0; count < 0 || n < count; ++n)
            file.append(numberedLine(writer, n));
        ::_exit(0);
    }
    // Reached by the parent alone. The caller must wait for this process, by exitedCleanly() or by
    // killing and reaping it, or it stays as a zombie.
    return pid;
}

// Waits without a limit, so it suits only writers with a fixed count. A process ended by a signal
// fails WIFEXITED and is not a clean end.
bool exitedCleanly(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// QFileInfo gives 0 for a file that does not exist, so a missing file looks the same here as an
// empty one.
quint64 fileSize(const QString& path) {
    return static_cast<quint64>(QFileInfo(path).size());
}

// The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type, so
// the result compares directly with a mode such as 0600. It is 0 when the file cannot be examined,
// which matches none of the modes the tests expect.
mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The fixed present of the tests, in local time. It is handed to BackupStatus and LastBackupText
// in place of the clock, so that ages such as "3 h ago" come out the same on any day. Changing it
// changes the dates expected by lastBackupLine_data().
const QDateTime now = QDateTime(QDate(2025, 12, 16), QTime(14, 0));

// Makes a record `hoursAgo` before `now`. Any outcome but "done" gives no bytes, no verification
// and the network message. The kind stays empty, so it is told by the .gbz name, and the level is
// the record's default of 0. The default size is exactly 21 MiB, which the status line shows in
// decimal units as 22 MB and the window's line in binary ones as 21 Mo.
HistoryRecord backup(const QString& database, qint64 hoursAgo, const QString& outcome,
                     qint64 bytes = 22020096, const QString& server = "localhost") {
    HistoryRecord record;
    record.time = now.addSecs(-hoursAgo * 3600);
    record.operation = QStringLiteral("backup");
    record.server = server;
    record.database = database;
    record.file = QStringLiteral("/b/") + QFileInfo(database).baseName() + ".gbz";
    record.bytes = outcome == "done" ? bytes : 0;
    record.seconds = 12.5;
    record.outcome = outcome;
    record.verified = outcome == "done";
    record.message = outcome == "done" ? QStringLiteral("sauvegarde terminée")
                                       : QStringLiteral("Unable to complete network request");
    return record;
}

// These constants are used by the data tables and expected texts alike. The tests rely on the two
// file names being different, and on the status line showing only the last part of the path.
const QString stock = QStringLiteral("/var/lib/firebird/3.0/data/stock.fdb");
const QString compta = QStringLiteral("/var/lib/firebird/3.0/data/compta.fdb");

// A page-level backup of stock.fdb, as the program records one now.
HistoryRecord pages(qint64 hoursAgo, int level, qint64 bytes) {
    // Built from a good backup() and then changed. The age goes into the file's name, so that the
    // members of a chain have different files: level 1 of two hours ago is /b/stock_2.nbz.
    HistoryRecord record = backup(stock, hoursAgo, "done", bytes);
    record.file = QStringLiteral("/b/stock_%1.nbz").arg(hoursAgo);
    record.kind = QStringLiteral("nbz");
    record.level = level;
    return record;
}

// A backup of stock.fdb into `file`, without the kind: as written before
// kinds were kept.
HistoryRecord unkinded(qint64 hoursAgo, const QString& file, qint64 bytes) {
    // backup() already leaves the kind empty, so replacing the file is enough to let its extension
    // decide the kind.
    HistoryRecord record = backup(stock, hoursAgo, "done", bytes);
    record.file = file;
    return record;
}

// Whether the child `pid` ends cleanly within `timeoutMs`; killed otherwise.
bool exitedCleanlyWithin(pid_t pid, int timeoutMs) {
    // A plain waitpid would hang with the child, the very case this has to report, so the child is
    // polled and the time measured on a clock that changes of the system time do not disturb.
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    // With WNOHANG, 0 means that the child still runs; any other answer ends the loop, and
    // `status` then holds how it ended.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (clock.elapsed() > timeoutMs) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            // The child was killed and reaped first, so that it does not outlive the test or stay
            // as a zombie.
            return false;
        }
        // Handles events for 20 ms between two looks, so the wait does not keep a processor busy.
        QTest::qWait(20);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// Lets a whole history be a column of the data tables, which QFETCH then reads back under the same
// type.
Q_DECLARE_METATYPE(std::vector<HistoryRecord>)

class TestHistory : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds these slots by their names and runs them in this order. A slot ending in _data
    // is not a test: it runs before the test of the same name and fills its table, and the test
    // then runs once per row. The two names must therefore change together.
    void recordLine();
    void manyWritersAtOnce_data();
    void manyWritersAtOnce();
    void killedWriter();
    void cutLineRepaired();
    void rotationKeepsTheNewestHalf();
    void rotationOfAFileFarPastItsBound();
    void readingIsBounded();
    void onlyRegularFiles_data();
    void onlyRegularFiles();
    void recordKind_data();
    void recordKind();
    void defaultPath_data();
    void defaultPath();
    void status_data();
    void status();
    void statusJson();
    void metricsText();
    void metricsFile();
    void metricsSizeOfFullBackups_data();
    void metricsSizeOfFullBackups();
    void lastBackupLine_data();
    void lastBackupLine();
    void ago_data();
    void ago();
    void size_data();
    void size();

private:
    // One temporary folder for the whole run, removed with the object. The tests that write files
    // each take a subfolder with its own name, so that none finds the files of another and the
    // order of the tests does not matter.
    QTemporaryDir scratch;
};

// A record is one line of JSON, with the time's offset, and reads back the same.
void TestHistory::recordLine() {
    // Starts from a failed record, then takes what is hard to keep on one line or to read back:
    // accents, quotation marks, a line break, milliseconds and a fixed offset of one hour.
    HistoryRecord record = backup(stock, 2, "failed");
    record.message = QStringLiteral("première ligne\nseconde « ligne »");
    record.time = QDateTime(QDate(2025, 12, 13), QTime(2, 0, 4, 250), QTimeZone(3600));
    const QByteArray line = record.toLine();
    QVERIFY(line.endsWith('\n'));
    // The message holds a line break too. Finding just the closing one proves that the other was
    // escaped; a raw one would split the record in two for the reader of lines.
    QCOMPARE(line.count('\n'), 1);
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    // QJsonObject lists its keys sorted. There is no "kind" among them, because an empty kind is
    // not written, while the level is written even when it is 0.
    QCOMPARE(object.keys(),
             (QStringList{"bytes", "database", "file", "level", "message", "operation", "outcome",
                          "seconds", "server", "time", "verified"}));
    QCOMPARE(object["time"].toString(), QStringLiteral("2025-12-13T02:00:04.250+01:00"));
    QCOMPARE(object["level"], QJsonValue(0));
    const std::optional<HistoryRecord> read = HistoryRecord::fromLine(line);
    QVERIFY(read);
    QCOMPARE(read->time, record.time);
    QCOMPARE(read->message, record.message);
    QCOMPARE(read->outcome, QStringLiteral("failed"));
    // Writing what was read gives the same bytes, so no field is lost or changed on the way,
    // including those not compared one by one above.
    QCOMPARE(read->toLine(), line);
    // The local time too says its offset.
    record.time = QDateTime::currentDateTime();
    // The offset depends on the machine's time zone, so the pattern takes either Z or a signed
    // offset. A time without one would be ambiguous when clocks go back.
    QVERIFY(QRegularExpression(QStringLiteral("\"time\":\"[-0-9]+T[0-9:.]+(Z|[+-][0-9:]+)\""))
                .match(QString::fromUtf8(record.toLine()))
                .hasMatch());
    // currentDateTime() has milliseconds, so equality holds only if they are written as well.
    QCOMPARE(HistoryRecord::fromLine(record.toLine())->time, record.time);
    // Both are refused by an empty result and not by an exception: valid JSON without a time, and
    // JSON cut in the middle of one.
    QVERIFY(!HistoryRecord::fromLine("{\"operation\":\"backup\"}"));
    QVERIFY(!HistoryRecord::fromLine("{\"time\":\"2025-12-13T02:00:0"));
}

void TestHistory::manyWritersAtOnce_data() {
    QTest::addColumn<bool>("bounded");
    QTest::newRow("unbounded") << false;
    QTest::newRow("rotated many times") << true;
}

// Eight processes append 400 lines each at once: every line is whole, each
// writer's lines keep their order, none is there twice; unbounded, all are
// there; bounded, the file stays under its bound and ends with the newest.
void TestHistory::manyWritersAtOnce() {
    QFETCH(bool, bounded);
    // Each writer appends 35890 bytes, all eight together 287120. The bound of 16 KiB is therefore
    // passed many times over, while 1 GiB is never reached.
    const std::size_t limit = bounded ? std::size_t(16) << 10 : std::size_t(1) << 30;
    // Nothing here makes the folder, so the first append has to, with eight processes trying at
    // the same moment. Each row has its own folder by its tag.
    const QString path = scratch.filePath(QStringLiteral("writers/") + QTest::currentDataTag() +
                                          QStringLiteral("/history.jsonl"));
    constexpr int writers = 8;
    constexpr int count = 400;
    // All are started before the first is waited for; waiting inside this loop would run them one
    // after the other and test no competition.
    std::vector<pid_t> pids;
    for (int writer = 0; writer < writers; ++writer)
        pids.push_back(startWriter(path.toStdString(), limit, writer, count));
    for (const pid_t pid : pids)
        QVERIFY(exitedCleanly(pid));

    const std::vector<std::string> lines = HistoryFile(path.toStdString(), limit).lines();
    QVERIFY(contentOf(path).endsWith('\n'));
    // The last number seen of each writer. Demanding a higher one each time proves the order and
    // the absence of repeats with a single comparison.
    std::map<int, int> last;
    for (const std::string& line : lines) {
        int writer = -1;
        int number = -1;
        QVERIFY2(readNumbered(line, writer, number), line.c_str());
        QVERIFY2(!last.count(writer) || number > last[writer], line.c_str());
        last[writer] = number;
    }
    if (!bounded) {
        // 8 times 400 is 3200 lines. Together with the strict order above, this leaves no room for
        // a missing line.
        QCOMPARE(lines.size(), std::size_t(writers * count));
    } else {
        QVERIFY(fileSize(path) <= limit);
        // A rotation must not throw away too much either. Half of the bound is 8192 bytes; the 200
        // allow for the line that no longer fitted and for lines of up to 90 bytes being counted
        // here as 88. That asks for at least 91 lines.
        QVERIFY(lines.size() * (numberedLine(0, 0).size()) >= limit / 2 - 200);
        // The writer that ended last appended its last line last of all.
        int writer = -1;
        int number = -1;
        QVERIFY(readNumbered(lines.back(), writer, number));
        QCOMPARE(number, count - 1);
    }
    // Readable by its owner only, also when the file was replaced by a rotation.
    QCOMPARE(modeOf(path), mode_t(0600));
    // Nothing may be left beside the history once the writers have ended, be it a lock or the new
    // file of a rotation.
    QCOMPARE(entries(QFileInfo(path).path()), QStringList{"history.jsonl"});
}

// Writers killed while they append, rotations included, leave only whole
// lines to read; the next append leaves a file of whole lines.
void TestHistory::killedWriter() {
    const QString path = scratch.filePath(QStringLiteral("killed/history.jsonl"));
    // A small bound makes rotations frequent, so that some of the kills are likely to fall into
    // one.
    const HistoryFile file(path.toStdString(), std::size_t(8) << 10);
    for (int round = 0; round < 20; ++round) {
        // The round serves as the writer's number, and -1 keeps it appending until it is killed.
        const pid_t pid = startWriter(path.toStdString(), std::size_t(8) << 10, round, -1);
        // Between 5 and 11 ms, changing from round to round, so the kills do not strike at the
        // same point each time.
        QTest::qWait(5 + round % 7);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // Read before the next append, while a line cut by the last kill may still be at the end of
    // the file. Reading alone must already give a usable history.
    const std::size_t read = file.lines().size();
    // Guards against a test that passes because the writers were killed before they wrote
    // anything.
    QVERIFY(read > 10);
    file.append(numberedLine(99, 0));
    QVERIFY(contentOf(path).endsWith('\n'));
    // As many line ends in the file as lines returned: after the append no piece is left that the
    // reader has to skip.
    QCOMPARE(QString::fromUtf8(contentOf(path)).count('\n'), qsizetype(file.lines().size()));
    for (const std::string& line : file.lines()) {
        int writer = -1;
        int number = -1;
        QVERIFY2(readNumbered(line, writer, number), line.c_str());
    }
}

// A line cut by a failed write is not read, and the next append removes it.
void TestHistory::cutLineRepaired() {
    const QString path = scratch.filePath(QStringLiteral("cut/history.jsonl"));
    const HistoryFile file(path.toStdString());
    // Makes the folder and the file, which the raw append below then finds.
    file.append(numberedLine(1, 1));
    // The first 30 bytes of the second line: they have no line end, which is what marks a line as
    // unfinished.
    const std::string cut = numberedLine(1, 2).substr(0, 30);
    // Written past HistoryFile, as its own append writes whole lines and would remove the piece
    // again. The counts are compared to be sure that the piece is really there, and closing hands
    // it to the system before the next read.
    QFile raw(path);
    QVERIFY(raw.open(QIODevice::Append));
    QCOMPARE(raw.write(cut.data(), qint64(cut.size())), qint64(cut.size()));
    raw.close();
    const std::string first = numberedLine(1, 1);
    // Lines come back without their line end, hence the one character less.
    QCOMPARE(file.lines(), (std::vector<std::string>{first.substr(0, first.size() - 1)}));
    file.append(numberedLine(1, 3));
    QCOMPARE(contentOf(path), QByteArray::fromStdString(numberedLine(1, 1) + numberedLine(1, 3)));
}

// Past its bound, the file is replaced by its newest half and the new line.
void TestHistory::rotationKeepsTheNewestHalf() {
    const QString path = scratch.filePath(QStringLiteral("rotation/history.jsonl"));
    const std::size_t lineSize = numberedLine(0, 0).size();
    // Ten lines of 88 bytes make a bound of 880, filled exactly by the loop below.
    const HistoryFile file(path.toStdString(), lineSize * 10);
    for (int n = 0; n < 10; ++n)
        file.append(numberedLine(0, n));
    const quint64 before = inodeOf(path);
    // Reaching the bound is not yet passing it: all ten lines are still there, and the file has
    // not been rotated.
    QCOMPARE(fileSize(path), quint64(lineSize * 10));
    file.append(numberedLine(0, 10));
    // Another inode shows that a new file took the name instead of the old one being shortened in
    // place. A reader that has the old file open thus goes on reading whole lines.
    QVERIFY(inodeOf(path) != before);
    std::string expected;
    for (int n = 6; n <= 10; ++n)
        expected += numberedLine(0, n);
    QCOMPARE(contentOf(path), QByteArray::fromStdString(expected));
    QCOMPARE(modeOf(path), mode_t(0600));
    QCOMPARE(entries(QFileInfo(path).path()), QStringList{"history.jsonl"});
}

// A file grown far past its bound (a bound made smaller, lines of another
// program) is back under half of it after one append: whole lines, the
// newest ones, then the new one. The newest line stays however long it is.
void TestHistory::rotationOfAFileFarPastItsBound() {
    const QString path = scratch.filePath(QStringLiteral("far/history.jsonl"));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    const std::size_t bound = std::size_t(16) << 10;
    // 3668890 bytes, more than 200 times the bound, so that keeping half of the file instead of
    // half of the bound would be noticed.
    const std::string grown = numberedLines(0, 40000);
    QVERIFY(writeFile(path, QByteArray::fromStdString(grown)));
    const HistoryFile file(path.toStdString(), bound);
    file.append(numberedLine(1, 0));
    // The new line is not part of the kept half, so its 88 bytes are taken off first.
    const quint64 kept = fileSize(path) - numberedLine(1, 0).size();
    QVERIFY2(kept < bound / 2, qPrintable(QString::number(fileSize(path))));
    std::vector<std::string> lines = file.lines();
    // The returned line has no line end, so one is added for the comparison. This line is then
    // removed from the list, as newestRun() accepts only lines of writer 0.
    QCOMPARE(lines.back() + '\n', numberedLine(1, 0));
    lines.pop_back();
    // The last lines have five-digit numbers and 92 bytes each. 89 of them make 8188 bytes, just
    // under 8192, and begin at 39911; a ninetieth would make 8280.
    const int first = newestRun(lines, 40000);
    QVERIFY(first > 0);
    // As many as fit: one more would not.
    QVERIFY(kept + numberedLine(0, first - 1).size() >= bound / 2);

    // The newest line, longer than half the bound, and the new one.
    const std::string longLine = "{\"long\":\"" + std::string(bound * 3 / 4, 'x') + "\"}\n";
    // The long line has 12300 bytes, more than the half of 8192. By the rule of the half nothing
    // would be kept, and the newest backup would vanish from the history.
    QVERIFY(writeFile(path, QByteArray::fromStdString(grown + longLine)));
    file.append(numberedLine(1, 1));
    // Only the long line and the new one remain: the exception is for the newest line alone, and
    // no older one slips in with it.
    QCOMPARE(contentOf(path), QByteArray::fromStdString(longLine + numberedLine(1, 1)));
}

// Of a file far past its bound, only the lines that start in its last
// `bound` bytes are read: whole ones, up to the newest.
void TestHistory::readingIsBounded() {
    const QString path = scratch.filePath(QStringLiteral("bounded/history.jsonl"));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    const std::size_t bound = std::size_t(16) << 10;
    QVERIFY(writeFile(path, QByteArray::fromStdString(numberedLines(0, 40000))));
    // Only reads: the file keeps its full size, as it is an append that rotates.
    const std::vector<std::string> lines = HistoryFile(path.toStdString(), bound).lines();
    const int first = newestRun(lines, 40000);
    QVERIFY(first > 0);
    // Counted with the line ends, which the returned lines no longer have, so that the sum is in
    // bytes of the file. 178 lines of 92 bytes make 16376, within 16384; the next older one would
    // make 16468.
    std::size_t read = 0;
    for (const std::string& line : lines)
        read += line.size() + 1;
    QVERIFY(read <= bound);
    QVERIFY(read + numberedLine(0, first - 1).size() > bound);
}

void TestHistory::onlyRegularFiles_data() {
    QTest::addColumn<bool>("pipe");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("reason");
    // A reader, a writer and the bare lock are tried separately, because each may be the first to
    // open the file.
    for (const char* operation : {"lines", "append", "whileLocked"}) {
        QTest::addRow("pipe, %s", operation) << true << operation << "Not a regular file";
        QTest::addRow("folder, %s", operation) << false << operation << "Is a directory";
    }
}

// A pipe or a folder under the history's name is refused at once, with its
// reason, by a reader as by a writer; the pipe is left as it was. In a child
// process, which is killed if it waits.
void TestHistory::onlyRegularFiles() {
    QFETCH(bool, pipe);
    QFETCH(QString, operation);
    QFETCH(QString, reason);
    const QString folder = scratch.filePath(QStringLiteral("other/") + QTest::currentDataTag());
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/history.jsonl");
    const QByteArray name = QFile::encodeName(path);
    // Opening a pipe to read normally waits until someone opens it to write, which nobody does
    // here. That is the wait the child process is there to bear.
    QVERIFY(pipe ? ::mkfifo(name.constData(), 0600) == 0 : QDir().mkdir(path));
    // The child reports through this file. A QCOMPARE failing in the child would be noted in its
    // own copy of the test and be lost to the parent.
    const QString told = folder + QStringLiteral("/told");
    const pid_t pid = ::fork();
    if (pid == 0) {
        const HistoryFile file(path.toStdString());
        // Stays if no exception comes, and then appears in the failed comparison as the
        // explanation.
        QByteArray text = "nothing thrown";
        try {
            if (operation == QLatin1String("lines"))
                file.lines();
            else if (operation == QLatin1String("append"))
                file.append(numberedLine(0, 0));
            else
                file.whileLocked([] {});
        } catch (const std::system_error& e) {
            // The text of the error code alone, without what the exception may add to it in
            // what().
            text = QByteArray::fromStdString(e.code().message());
        }
        writeOrAbort(told, text);
        ::_exit(0);
    }
    QVERIFY2(exitedCleanlyWithin(pid, 10000), "still waiting after 10 s");
    // Compared only after the child has ended, when its report is complete.
    QCOMPARE(QString::fromUtf8(contentOf(told)), reason);
    struct stat info {};
    // Looks at the name itself without opening it, so a pipe cannot make the parent wait. A
    // regular file found here would mean that the pipe or folder had been replaced.
    QCOMPARE(::lstat(name.constData(), &info), 0);
    QVERIFY(pipe ? S_ISFIFO(info.st_mode) : S_ISDIR(info.st_mode));
}

void TestHistory::recordKind_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    QTest::newRow("gbz") << "/b/stock_2025-12-13_020004.gbz"
                         << "gbz";
    QTest::newRow("gbk") << "/b/stock.gbk"
                         << "gbk";
    QTest::newRow("gbz.age") << "/b/stock.gbz.age"
                             << "gbz.age";
    QTest::newRow("gbk.age") << "/b/stock.gbk.age"
                             << "gbk.age";
    QTest::newRow("nbz, any case") << "/b/STOCK.NBZ"
                                   << "nbz";
    QTest::newRow("object") << "s3://sauvegardes/nuit/stock.gbz"
                            << "gbz";
    // The .age ending counts only together with the kind before it, so alone it tells nothing.
    // Likewise a file merely called gbz has no kind.
    QTest::newRow("age alone") << "/b/stock.age"
                               << "";
    QTest::newRow("no extension") << "/b/gbz"
                                  << "";
    QTest::newRow("undo: no file") << ""
                                   << "";
}

// A record says its kind and level, and reads them back; a line written
// before kinds were kept reads as it did, its kind told by its file's name.
void TestHistory::recordKind() {
    QFETCH(QString, file);
    QFETCH(QString, kind);
    // Its keys are sorted and its numbers written as toLine() writes them, because the test
    // compares the whole line byte for byte after reading it.
    const QByteArray old = "{\"bytes\":5149,\"database\":\"/d/stock.fdb\",\"file\":\"" +
                           file.toUtf8() +
                           "\",\"level\":0,\"message\":\"sauvegarde terminée\",\"operation\":"
                           "\"backup\",\"outcome\":\"done\",\"seconds\":0.967,\"server\":"
                           "\"localhost\",\"time\":\"2025-12-13T02:00:04.545+01:00\",\"verified\":"
                           "true}\n";
    std::optional<HistoryRecord> read = HistoryRecord::fromLine(old);
    QVERIFY(read);
    // The kind stays empty in the record and is worked out by backupKind() when asked. If reading
    // filled it in, writing the record again would add a key to the old line.
    QCOMPARE(read->kind, QString());
    QCOMPARE(read->backupKind(), kind);
    QCOMPARE(read->toLine(), old);

    HistoryRecord record = *read;
    // The file keeps its name, such as .gbz, so this also shows that a kind written in the record
    // wins over the extension.
    record.kind = QStringLiteral("nbz");
    record.level = 2;
    const QJsonObject object = QJsonDocument::fromJson(record.toLine()).object();
    QCOMPARE(object["kind"], QJsonValue("nbz"));
    QCOMPARE(object["level"], QJsonValue(2));
    read = HistoryRecord::fromLine(record.toLine());
    QVERIFY(read);
    QCOMPARE(read->kind, QStringLiteral("nbz"));
    QCOMPARE(read->backupKind(), QStringLiteral("nbz"));
    QCOMPARE(read->level, 2);
}

void TestHistory::defaultPath_data() {
    QTest::addColumn<QString>("stateHome");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("expected");
    QTest::newRow("XDG_STATE_HOME") << "/var/lib"
                                    << "/home/u"
                                    << "/var/lib/tst_history/history.jsonl";
    QTest::newRow("default") << EnvironmentScope::Unset << "/home/u"
                             << "/home/u/.local/state/tst_history/history.jsonl";
    // The XDG rules accept only absolute paths here; a relative one would make the history depend
    // on the folder the program is started in.
    QTest::newRow("relative XDG_STATE_HOME ignored")
        << "state"
        << "/home/u"
        << "/home/u/.local/state/tst_history/history.jsonl";
    QTest::newRow("no home") << EnvironmentScope::Unset << EnvironmentScope::Unset << "";
}

// In the state folder named after the program.
void TestHistory::defaultPath() {
    QFETCH(QString, stateHome);
    QFETCH(QString, home);
    QFETCH(QString, expected);
    EnvironmentScope environment;
    environment.set("XDG_STATE_HOME", stateHome);
    environment.set("HOME", home);
    QCOMPARE(QString::fromStdString(OperationHistory::defaultPath()), expected);
    // Without a folder there is no path. Reading then gives an empty history, but appending
    // throws, so that a record is not lost unnoticed.
    if (expected.isEmpty()) {
        QVERIFY(OperationHistory().records().empty());
        QVERIFY_THROWS_EXCEPTION(std::system_error, OperationHistory().append(HistoryRecord()));
    }
}

void TestHistory::status_data() {
    QTest::addColumn<std::vector<HistoryRecord>>("records");
    QTest::addColumn<QString>("database");
    QTest::addColumn<int>("maxAge");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QString>("line");
    // The newest record of compta.fdb in its row, and a failure. If restores counted, the line
    // would say that the last backup failed 1 h ago instead of naming the 40 hours.
    HistoryRecord restore = backup(compta, 1, "failed");
    restore.operation = QStringLiteral("restore");
    // The exit statuses are those of monitoring plugins: 0 OK, 1 warning, 2 critical, 3 unknown.
    // From 21000000 to 22020096 bytes is 4.86 %, shown as +5 %.
    QTest::newRow("good")
        << std::vector{backup(stock, 27, "done", 21'000'000), backup(stock, 3, "done")} << "" << 26
        << 0
        << "SAVERESTORE OK - stock.fdb: last good backup 3 h ago, 22 MB, +5 % since "
           "the previous";
    QTest::newRow("failed after a good one")
        << std::vector{backup(stock, 3, "done"), backup(stock, 1, "failed")} << "" << 26 << 2
        << "SAVERESTORE CRITICAL - stock.fdb: last backup failed 1 h ago: Unable to complete "
           "network request";
    QTest::newRow("too old") << std::vector{backup(stock, 30, "done")} << "" << 26 << 2
                             << "SAVERESTORE CRITICAL - stock.fdb: no good backup for 30 h";
    QTest::newRow("old but allowed")
        << std::vector{backup(stock, 30, "done", 900'000)} << "" << 48 << 0
        << "SAVERESTORE OK - stock.fdb: last good backup 30 h ago, "
           "0.9 MB";
    // From 21000000 to 9000000 bytes is -57 %, past the half, so a good and recent backup still
    // gives a warning.
    QTest::newRow("shrunk by more than half")
        << std::vector{backup(stock, 5, "done", 21'000'000), backup(stock, 2, "done", 9'000'000)}
        << "" << 26 << 1
        << "SAVERESTORE WARNING - stock.fdb: last good backup 2 h ago, 9.0 MB, -57 % since the "
           "previous";
    // Only the newest outcome decides, so the earlier failure is forgotten. With no good backup
    // before it there is no size to compare, and no percentage is shown.
    QTest::newRow("good again after a failure")
        << std::vector{backup(stock, 3, "failed"), backup(stock, 0, "done", 5149)} << "" << 26 << 0
        << "SAVERESTORE OK - stock.fdb: last good backup 0 min ago, 5 kB";
    QTest::newRow("worst first, restores left out")
        << std::vector{backup(stock, 3, "done"), backup(compta, 40, "done"), restore} << "" << 26
        << 2
        << "SAVERESTORE CRITICAL - compta.fdb: no good backup for 40 h; stock.fdb: last good "
           "backup 3 h ago, 22 MB";
    QTest::newRow("one database by its file name")
        << std::vector{backup(stock, 3, "done"), backup(compta, 40, "done")} << "stock.fdb" << 26
        << 0 << "SAVERESTORE OK - stock.fdb: last good backup 3 h ago, 22 MB";
    QTest::newRow("one database by its path")
        << std::vector{backup(stock, 3, "done"), backup(compta, 40, "done")} << compta << 26 << 2
        << "SAVERESTORE CRITICAL - compta.fdb: no good backup for 40 h";
    // A bare file name matches on every server, so both are listed. The local server is not named
    // in the line, the other one is.
    QTest::newRow("another server")
        << std::vector{backup(stock, 3, "done"), backup(stock, 2, "failed", 0, "srv/3051")}
        << "stock.fdb" << 26 << 2
        << "SAVERESTORE CRITICAL - srv/3051:stock.fdb: last backup failed 2 h ago: Unable to "
           "complete network request; stock.fdb: last good backup 3 h ago, 22 MB";
    // Asking for a database that has no record is unknown and not OK; a mistyped name in the
    // monitoring would otherwise look healthy.
    QTest::newRow("nothing of that database")
        << std::vector{backup(stock, 3, "done")} << "compta.fdb" << 26 << 3
        << "SAVERESTORE UNKNOWN - compta.fdb: no backup in the history";
    QTest::newRow("empty history") << std::vector<HistoryRecord>{} << "" << 26 << 3
                                   << "SAVERESTORE UNKNOWN - no backup in the history";

    // Sizes compare within a kind and a level.
    QTest::newRow("level 1 after its level 0")
        << std::vector{pages(5, 0, 21'000'000), pages(2, 1, 15'000)} << "" << 26 << 0
        << "SAVERESTORE OK - stock.fdb: last good backup 2 h ago, 15 kB";
    // 100000 to 40000 bytes is -60 %. Compared with the level 0 of 21000000 instead, a perfectly
    // normal level 1 would warn every night.
    QTest::newRow("level 1 with the level 1 before")
        << std::vector{pages(30, 0, 21'000'000), pages(20, 1, 100'000), pages(2, 1, 40'000)} << ""
        << 26 << 1
        << "SAVERESTORE WARNING - stock.fdb: last good backup 2 h ago, 40 kB, -60 % since the "
           "previous";
    // The comparison reaches back over levels 1 and 2 to the level 0 of 50 hours ago: 21000000 to
    // 9000000 bytes, -57 %.
    QTest::newRow("level 0 with the level 0 before, levels between")
        << std::vector{pages(50, 0, 21'000'000), pages(26, 1, 50'000), pages(20, 2, 60'000),
                       pages(2, 0, 9'000'000)}
        << "" << 26 << 1
        << "SAVERESTORE WARNING - stock.fdb: last good backup 2 h ago, 9.0 MB, -57 % since the "
           "previous";
    // The .gbk is not compressed like the .gbz. Compared, 90000000 to 21000000 would be -77 % and
    // a false warning.
    QTest::newRow("old records: a .gbz after a .gbk")
        << std::vector{unkinded(26, "/b/stock_1.gbk", 90'000'000),
                       unkinded(2, "/b/stock_2.gbz", 21'000'000)}
        << "" << 26 << 0 << "SAVERESTORE OK - stock.fdb: last good backup 2 h ago, 21 MB";
    // The .gbz between the two is passed over: 21000000 bytes are compared with the 20000000 of
    // the older .gbz.age, which gives +5 %.
    QTest::newRow("old records: encrypted with encrypted")
        << std::vector{unkinded(30, "/b/stock_1.gbz.age", 20'000'000),
                       unkinded(26, "/b/stock_2.gbz", 1'000'000),
                       unkinded(2, "/b/stock_3.gbz.age", 21'000'000)}
        << "" << 26 << 0
        << "SAVERESTORE OK - stock.fdb: last good backup 2 h ago, 21 MB, +5 % since the previous";

    // Names shown on one line, without the performance data's '|'.
    QTest::newRow("names kept on one line")
        << std::vector{backup(QStringLiteral("/d/a\nb|c\r.fdb"), 3, "done", 22'000'000, "srv|1")}
        << "" << 26 << 0 << "SAVERESTORE OK - srv?1:a?b?c?.fdb: last good backup 3 h ago, 22 MB";
    QTest::newRow("an odd name asked for")
        << std::vector{backup(stock, 3, "done")} << "a\nb|c.fdb" << 26 << 3
        << "SAVERESTORE UNKNOWN - a?b?c.fdb: no backup in the history";

    // A database named as the line names it: on that server only.
    const std::vector twoServers{backup(stock, 3, "done"),
                                 backup(stock, 2, "failed", 0, "srv/3051")};
    QTest::newRow("server:file as the line names it")
        << twoServers << "srv/3051:stock.fdb" << 26 << 2
        << "SAVERESTORE CRITICAL - srv/3051:stock.fdb: last backup failed 2 h ago: Unable to "
           "complete network request";
    // The server is compared through the serverName function given in status(), which makes
    // SRV/3051 and srv/3051 the same.
    QTest::newRow("another name of the server, and the path")
        << twoServers << "SRV/3051:" + stock << 26 << 2
        << "SAVERESTORE CRITICAL - srv/3051:stock.fdb: last backup failed 2 h ago: Unable to "
           "complete network request";
    QTest::newRow("this machine") << twoServers << "localhost:stock.fdb" << 26 << 0
                                  << "SAVERESTORE OK - stock.fdb: last good backup 3 h ago, 22 MB";
    QTest::newRow("a server without that database")
        << twoServers << "other/3051:stock.fdb" << 26 << 3
        << "SAVERESTORE UNKNOWN - other/3051:stock.fdb: no backup in the history";
    // The path has backslashes and a colon of its own. The file name must still be found after the
    // last backslash, and in the second row the server's name must end at the first colon.
    const std::vector windows{
        backup(QStringLiteral("C:\\data\\stock.fdb"), 3, "done", 22'000'000, "winsrv")};
    QTest::newRow("a Windows server's file")
        << windows << "winsrv:stock.fdb" << 26 << 0
        << "SAVERESTORE OK - winsrv:stock.fdb: last good backup 3 h ago, 22 MB";
    QTest::newRow("a Windows server's path")
        << windows << "winsrv:C:\\data\\stock.fdb" << 26 << 0
        << "SAVERESTORE OK - winsrv:stock.fdb: last good backup 3 h ago, 22 MB";
}

void TestHistory::status() {
    QFETCH(std::vector<HistoryRecord>, records);
    QFETCH(QString, database);
    QFETCH(int, maxAge);
    QFETCH(int, exitStatus);
    QFETCH(QString, line);
    // Server names compared in lower case, as ServerName would.
    const BackupStatus status(records,
                              {.database = database,
                               .serverName = [](const QString& server) { return server.toLower(); },
                               .maxAgeHours = double(maxAge),
                               .now = now});
    QCOMPARE(status.line(), line);
    QCOMPARE(status.exitStatus(), exitStatus);
}

// The JSON tells each database's last success and failure, age and sizes;
// the line stays one line whatever the failure's text.
void TestHistory::statusJson() {
    HistoryRecord failed = backup(stock, 1, "failed");
    failed.message = QStringLiteral("Connexion refusée | réessayez\nensuite");
    // Seven good backups from 20 down to 14 hours ago, of 1000 to 1006 bytes, then the failure of
    // one hour ago.
    std::vector<HistoryRecord> records;
    for (int n = 0; n < 7; ++n)
        records.push_back(backup(stock, 20 - n, "done", 1000 + n));
    records.push_back(failed);
    const BackupStatus status(records, {.maxAgeHours = 26, .now = now});
    // The line stops at the message's first line break and shows '/' for '|', which in monitoring
    // plugins begins the performance data.
    QCOMPARE(status.line(), QStringLiteral("SAVERESTORE CRITICAL - stock.fdb: last backup failed "
                                           "1 h ago: Connexion refusée / réessayez"));
    const QJsonObject object = QJsonDocument::fromJson(status.json()).object();
    QCOMPARE(object["status"], QJsonValue(2));
    QCOMPARE(object["state"], QJsonValue("CRITICAL"));
    QCOMPARE(object["line"].toString(), status.line());
    const QJsonObject database = object["databases"].toArray().at(0).toObject();
    QCOMPARE(database["database"].toString(), stock);
    QCOMPARE(database["server"].toString(), QStringLiteral("localhost"));
    // The age is that of the last good backup, 14 hours, not of the failure one hour ago.
    QCOMPARE(database["age_hours"].toDouble(), 14.0);
    QCOMPARE(database["size_bytes"].toInteger(), 1006);
    // Only the newest five of the seven sizes, oldest first.
    QCOMPARE(database["sizes"].toArray(), (QJsonArray{1002, 1003, 1004, 1005, 1006}));
    // The JSON can escape everything, so it carries the message in full, with its '|' and its
    // second line.
    QCOMPARE(database["last_failure"]["message"].toString(), failed.message);
    QCOMPARE(QDateTime::fromString(database["last_success"]["time"].toString(), Qt::ISODateWithMs),
             now.addSecs(-14 * 3600));
    QCOMPARE(database["last_success"]["verified"], QJsonValue(true));
    // The records made by backup() name no kind; the JSON gives the one told by the .gbz
    // extension.
    QCOMPARE(database["last_success"]["kind"], QJsonValue("gbz"));
    QCOMPARE(database["last_success"]["level"], QJsonValue(0));

    // For callers that could not read the history at all: the same form of answer with status 3,
    // and the reason in the line.
    const QJsonObject unknown =
        QJsonDocument::fromJson(BackupStatus::unknown("history /h: Permission denied").json())
            .object();
    QCOMPARE(unknown["status"], QJsonValue(3));
    QCOMPARE(unknown["line"].toString(),
             QStringLiteral("SAVERESTORE UNKNOWN - history /h: Permission denied"));
}

// Each gauge once with its help and type, one series per server and
// database, named by Prometheus' rules, label values escaped.
void TestHistory::metricsText() {
    const QString odd = QStringLiteral("/d/a \"b\"\\c.fdb");
    // The stock database has a success followed by a failure, so that gauges of the last success
    // and of the last run must differ. The odd path has the characters that need escaping in a
    // label.
    const std::vector<HistoryRecord> records{backup(stock, 26, "done", 5000),
                                             backup(stock, 2, "failed"), backup(odd, 1, "done", 7)};
    const QString text = QString::fromUtf8(BackupMetrics::text(records));
    const QString stockLabels =
        QStringLiteral("{server=\"localhost\",database=\"") + stock + QStringLiteral("\"}");
    const QString oddLabels =
        QStringLiteral("{server=\"localhost\",database=\"/d/a \\\"b\\\"\\\\c.fdb\"}");
    const QString success = QString::number(now.addSecs(-26 * 3600).toSecsSinceEpoch());
    const QString oddRun = QString::number(now.addSecs(-3600).toSecsSinceEpoch());
    const QString stockRun = QString::number(now.addSecs(-7200).toSecsSinceEpoch());
    // Time and size of the last success stay at 26 hours and 5000 bytes despite the later failure,
    // while last run, outcome and verified follow the failed one. The text is split so that a
    // whole line must match: " 7" would otherwise also be found in " 70".
    for (const QString& series :
         {"saverestore_last_success_timestamp_seconds" + stockLabels + ' ' + success + ".000",
          "saverestore_last_success_timestamp_seconds" + oddLabels + ' ' + oddRun + ".000",
          "saverestore_last_run_timestamp_seconds" + stockLabels + ' ' + stockRun + ".000",
          "saverestore_last_duration_seconds" + stockLabels + " 12.500",
          "saverestore_last_size_bytes" + stockLabels + " 5000",
          "saverestore_last_size_bytes" + oddLabels + " 7",
          "saverestore_last_outcome" + stockLabels + " 0",
          "saverestore_last_outcome" + oddLabels + " 1",
          "saverestore_last_verified" + stockLabels + " 0",
          "saverestore_last_verified" + oddLabels + " 1"})
        QVERIFY2(text.split('\n').contains(series), qPrintable(series + "\n\n" + text));
    // In the database label a backslash must come with the character it escapes, and a bare quote
    // is refused, since it would end the value early.
    static const QRegularExpression sample(QStringLiteral(
        "^(saverestore_[a-z_]+)\\{server=\"[^\"]*\",database=\"(\\\\.|[^\"\\\\])*\"\\} "
        "[0-9.]+$"));
    int samples = 0;
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith('#')) {
            QVERIFY2(line.startsWith("# HELP saverestore_") || line.startsWith("# TYPE "),
                     qPrintable(line));
            continue;
        }
        QVERIFY2(sample.match(line).hasMatch(), qPrintable(line));
        ++samples;
    }
    // 6 gauges for 2 databases. More would mean a series given twice, which Prometheus does not
    // accept.
    QCOMPARE(samples, 12);
    QCOMPARE(text.count(QStringLiteral("# TYPE ")), 6);
    QVERIFY(text.contains("# TYPE saverestore_last_size_bytes gauge\n"));
}

// Written whole under its name for all to read; a missing folder is an error.
void TestHistory::metricsFile() {
    const QString folder = scratch.filePath(QStringLiteral("metrics"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/saverestore.prom");
    // An older file is already there, so the test covers the usual case of replacing one.
    QVERIFY(writeFile(path, "old\n"));
    const quint64 before = inodeOf(path);
    const std::vector<HistoryRecord> records{backup(stock, 1, "done")};
    BackupMetrics::write(folder.toStdString(), records);
    QCOMPARE(contentOf(path), BackupMetrics::text(records));
    // A new inode shows that the file was replaced in one step, so whoever collects the metrics
    // does not meet half a text.
    QVERIFY(inodeOf(path) != before);
    // Unlike the history with its 0600, this file is read by another program, often under another
    // user.
    QCOMPARE(modeOf(path), mode_t(0644));
    QCOMPARE(entries(folder), QStringList{"saverestore.prom"});
    // The folder is not created: a mistyped one would otherwise fill up unnoticed while nobody
    // collects from it.
    QVERIFY_THROWS_EXCEPTION(std::system_error,
                             BackupMetrics::write((folder + "/missing").toStdString(), records));
}

void TestHistory::metricsSizeOfFullBackups_data() {
    QTest::addColumn<std::vector<HistoryRecord>>("records");
    QTest::addColumn<qint64>("size");
    QTest::newRow("logical: the newest good one")
        << std::vector{backup(stock, 3, "done", 5000), backup(stock, 2, "done", 7000),
                       backup(stock, 1, "failed")}
        << qint64(7000);
    // 5000 of the level 0, not 30 of the newest record.
    QTest::newRow("a chain: its level 0")
        << std::vector{pages(26, 0, 5000), pages(3, 1, 70), pages(2, 2, 30)} << qint64(5000);
    QTest::newRow("a new level 0")
        << std::vector{pages(50, 0, 5000), pages(26, 1, 70), pages(3, 0, 6000), pages(2, 1, 80)}
        << qint64(6000);
    // What remains when the level 0 has left the history, as its oldest lines do: level 1 with 70
    // bytes comes closest to a full backup.
    QTest::newRow("no level 0 left: the lowest level")
        << std::vector{pages(26, 1, 70), pages(2, 2, 30)} << qint64(70);
    // The newest kind decides first, then the level within it: the larger logical backup of 9000
    // is older than the chain and no longer counts.
    QTest::newRow("a chain after logical ones")
        << std::vector{backup(stock, 50, "done", 9000), pages(26, 0, 5000), pages(2, 1, 70)}
        << qint64(5000);
    QTest::newRow("logical after a chain")
        << std::vector{pages(26, 0, 5000), pages(3, 1, 70), backup(stock, 2, "done", 9000)}
        << qint64(9000);
    // A database without a good backup still has its series, with the value 0.
    QTest::newRow("none good") << std::vector{backup(stock, 2, "failed")} << qint64(0);
}

// saverestore_last_size_bytes follows the full backups: the nightly levels
// of a chain do not make it swing.
void TestHistory::metricsSizeOfFullBackups() {
    QFETCH(std::vector<HistoryRecord>, records);
    QFETCH(qint64, size);
    const QString series = QStringLiteral("saverestore_last_size_bytes{server=\"localhost\","
                                          "database=\"%1\"} %2")
                               .arg(stock)
                               .arg(size);
    const QString text = QString::fromUtf8(BackupMetrics::text(records));
    QVERIFY2(text.split('\n').contains(series), qPrintable(series + "\n\n" + text));
}

void TestHistory::lastBackupLine_data() {
    QTest::addColumn<std::vector<HistoryRecord>>("records");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("tooOld");
    const QDateTime at = QDateTime(QDate(2025, 12, 13), QTime(2, 0));
    // Takes an exact time instead of whole hours; the 0 given to backup() is overwritten.
    const auto madeAt = [](QDateTime time, const QString& outcome, qint64 bytes = 22020096) {
        HistoryRecord record = backup(stock, 0, outcome, bytes);
        record.time = time;
        return record;
    };
    // From 13 December 02:00 to 16 December 14:00 are 3 days and 12 hours, told as 3 days. That is
    // 84 hours, over the 26 allowed.
    QTest::newRow("three days") << std::vector{madeAt(at, "done")}
                                << "Dernière sauvegarde réussie : il y a 3 jours (le 13/12 à "
                                   "02:00, 21 Mo)"
                                << true;
    QTest::newRow("failed since") << std::vector{madeAt(at, "done"),
                                                 madeAt(now.addSecs(-60), "failed")}
                                  << "Dernière sauvegarde réussie : il y a 3 jours (le 13/12 à "
                                     "02:00, 21 Mo)"
                                  << true;
    // 5 hours and 59 seconds before 14:00 is 08:59:01. Both the age and the time are cut, not
    // rounded.
    QTest::newRow("this morning")
        << std::vector{madeAt(now.addSecs(-5 * 3600 - 59), "done", 1572864)}
        << "Dernière sauvegarde réussie : il y a 5 heures (le 16/12 à 08:59, 1,5 Mo)" << false;
    // The year is shown as it is not the present one. Counted in full days it is 349, as 23:05 has
    // not yet come round again.
    QTest::newRow("last year") << std::vector{madeAt(QDateTime(QDate(2024, 12, 31), QTime(23, 5)),
                                                     "done", 3 * 1024)}
                               << "Dernière sauvegarde réussie : il y a 349 jours (le "
                                  "31/12/2024 à 23:05, 3,0 Ko)"
                               << true;
    QTest::newRow("only failures")
        << std::vector{madeAt(at, "failed")} << "Aucune sauvegarde réussie" << true;
    HistoryRecord level0 = madeAt(at, "done");
    level0.file = QStringLiteral("/b/stock_0.nbz");
    level0.kind = QStringLiteral("nbz");
    HistoryRecord level1 = madeAt(now.addSecs(-5 * 3600 - 59), "done", 1572864);
    level1.file = QStringLiteral("/b/stock_1.nbz");
    level1.kind = QStringLiteral("nbz");
    level1.level = 1;
    QTest::newRow("page-level, level 1")
        << std::vector{level0, level1}
        << "Dernière sauvegarde réussie : il y a 5 heures (le 16/12 à 08:59, 1,5 Mo, niveau 1)"
        << false;
    // Neither kind nor level is set. The .nbz name makes it page-level, so its level 0 is shown,
    // which the .gbz rows do not do.
    HistoryRecord oldPages = madeAt(at, "done");
    oldPages.file = QStringLiteral("/b/stock.nbz");
    QTest::newRow("page-level, written before kinds were kept")
        << std::vector{oldPages}
        << "Dernière sauvegarde réussie : il y a 3 jours (le 13/12 à 02:00, 21 Mo, niveau 0)"
        << true;
    HistoryRecord otherServer = madeAt(at, "done");
    otherServer.server = QStringLiteral("srv");
    // No record at all for this database here gives an empty line that is not red, unlike a
    // history of failures only.
    QTest::newRow("another server's") << std::vector{otherServer} << "" << false;
    QTest::newRow("none") << std::vector<HistoryRecord>{} << "" << false;
}

// The line for localhost and stock.fdb, and whether it is red (26 hours).
void TestHistory::lastBackupLine() {
    QFETCH(std::vector<HistoryRecord>, records);
    QFETCH(QString, line);
    QFETCH(bool, tooOld);
    // An optional, handed on as it is, so that both functions below also have to deal with a
    // database that has no records.
    const std::optional<DatabaseBackups> backups =
        DatabaseBackups::of(records, QStringLiteral("localhost"), stock);
    QCOMPARE(LastBackupText::line(backups, now), line);
    QCOMPARE(LastBackupText::tooOld(backups, now, 26), tooOld);
}

void TestHistory::ago_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    // A record may lie in the future when the clock was set back; it is then treated as just made.
    QTest::newRow("ahead") << qint64(-30) << "il y a moins d'une minute";
    QTest::newRow("now") << qint64(59) << "il y a moins d'une minute";
    QTest::newRow("1 minute") << qint64(60) << "il y a 1 minute";
    QTest::newRow("59 minutes") << qint64(3599) << "il y a 59 minutes";
    QTest::newRow("1 hour") << qint64(3600) << "il y a 1 heure";
    QTest::newRow("23 hours") << qint64(86399) << "il y a 23 heures";
    QTest::newRow("1 day") << qint64(86400) << "il y a 1 jour";
    // 3 days and 2 hours: only the largest unit is told, and the rest is dropped.
    QTest::newRow("3 days") << qint64(3 * 86400 + 7200) << "il y a 3 jours";
}

void TestHistory::ago() {
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(LastBackupText::ago(seconds), text);
}

void TestHistory::size_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("bytes") << qint64(1023) << "1023 octets";
    QTest::newRow("kibibytes") << qint64(4608) << "4,5 Ko";
    QTest::newRow("21 MiB") << qint64(22020096) << "21 Mo";
    // One byte under 10 MiB is cut to 9,9 and not rounded up to 10,0. From 10 on no decimal is
    // shown, as in 21 Mo.
    QTest::newRow("just under 10") << qint64(10 * 1024 * 1024 - 1) << "9,9 Mo";
    // The unit changes at 1024, not at 1000.
    QTest::newRow("1000 MiB") << qint64(1000) * 1024 * 1024 << "1000 Mo";
    // The first whole byte above 1.2 GiB; one less would be cut to 1,1.
    QTest::newRow("gibibytes") << qint64(1288490189) << "1,2 Go";
    // The parentheses are needed, as << also adds a value to the row: without them 40 would become
    // a second column.
    QTest::newRow("tebibytes") << (qint64(3) << 40) << "3,0 To";
}

void TestHistory::size() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(LastBackupText::size(bytes), text);
}

// Gives the program a QCoreApplication and no window, so the tests run without a display. The moc
// file has to be included after it because the class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
