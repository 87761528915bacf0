// The hidden scratch files that Zip, UnZip and the sinks write beside their
// target: a run killed in the middle leaves its own, which the next run in
// that folder removes, and no file of a live run, of another user or of
// another kind is touched.
#include "BackupTestFiles.h"
#include "backupzip/codec/CopySink.h"
#include "backupzip/codec/ZstdSink.h"
#include "backupzip/library/Backup.h"

#include <QtTest>

#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace BackupTestFiles;

namespace {

int zip(const QString& source, const QString& dest) {
    return Zip(source.toUtf8().constData(), dest.toUtf8().constData());
}

int unzip(const QString& source, const QString& dest) {
    return UnZip(source.toUtf8().constData(), dest.toUtf8().constData());
}

// The name of a scratch file of this program, with what it tells of the
// process that made it:
// .<target's name>.saverestore-<pid>-<start>-<host>-<random>.tmp
const QRegularExpression scratchName(
    QStringLiteral(R"(^\.(.+)\.saverestore-(\d+)-(\d+)-([0-9a-f]{8})-([0-9a-z]{12})\.tmp$)"));

enum Part { TargetName = 1, Pid, Start, Host, Random };

// `name`, a scratch file's, with one of its parts changed.
QString withPart(const QString& name, Part part, const QString& value) {
    const QRegularExpressionMatch match = scratchName.match(name);
    if (!match.hasMatch())
        return {};
    return name.left(match.capturedStart(part)) + value + name.mid(match.capturedEnd(part));
}

// Every entry of the folder, in the order of QStringList::sort().
QStringList sortedEntries(const QString& folder) {
    QStringList names = entries(folder);
    names.sort();
    return names;
}

// The scratch files of this program in `folder`.
QStringList scratchFiles(const QString& folder) {
    return entries(folder).filter(scratchName);
}

// A Zip in a child process, a copy of this one, from a named pipe that this
// process writes into. Once started(), the child has made its scratch file
// beside `target` and waits in the middle of the backup for the rest, until
// it is killed.
class ZipInChild {
public:
    ZipInChild(const QString& pipePath, const QString& target) : pipePath_(pipePath) {
        if (::mkfifo(QFile::encodeName(pipePath).constData(), 0600) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0)
            ::_exit(zip(pipePath, target) == 0 ? 0 : 1);
    }
    ZipInChild(const ZipInChild&) = delete;
    ZipInChild& operator=(const ZipInChild&) = delete;
    ~ZipInChild() {
        kill();
        if (pipe_ >= 0)
            ::close(pipe_);
        ::unlink(QFile::encodeName(pipePath_).constData());
    }

    // Gives the child `firstPart`, more than the pipe holds, and returns once
    // it has taken nearly all of it: it then has its scratch file.
    bool start(const QByteArray& firstPart) {
        if (pid_ <= 0)
            return false;
        // The pipe has no reader until the child opens it.
        QDeadlineTimer deadline(10000);
        while (pipe_ < 0 && !deadline.hasExpired()) {
            pipe_ =
                ::open(QFile::encodeName(pipePath_).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (pipe_ < 0)
                QThread::msleep(5);
        }
        if (pipe_ < 0 || ::fcntl(pipe_, F_SETFL, O_WRONLY) != 0)
            return false;
        for (qsizetype done = 0; done < firstPart.size();) {
            const ssize_t count =
                ::write(pipe_, firstPart.constData() + done, firstPart.size() - done);
            if (count <= 0)
                return false;
            done += count;
        }
        return true;
    }

    pid_t pid() const { return pid_; }

    // Ends the child at once, as a kill -9 of the program would.
    void kill() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

private:
    QString pipePath_;
    pid_t pid_ = -1;
    int pipe_ = -1;
};

// A file name of exactly `bytes` bytes, accented.
QString nameOfBytes(int bytes, const QString& extension) {
    const int left = bytes - int(extension.toUtf8().size());
    return QString(left / 2, QChar(0x00E9)) + QString(left % 2, QLatin1Char('x')) + extension;
}

enum class NextRun { Zip, UnZip, CopySink, ZstdSink };

} // namespace

Q_DECLARE_METATYPE(NextRun)

class TestScratchFiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void killedRunLeftoverGoes_data();
    void killedRunLeftoverGoes();
    void onlyLeftoversOfEndedRunsGo();
    void anotherUsersLeftoverStays();

private:
    QTemporaryDir dir;
    QString sources;
    QString folder;
    QString pipePath;
    QByteArray contents;
};

void TestScratchFiles::initTestCase() {
    QVERIFY(dir.isValid());
    sources = dir.filePath(QStringLiteral("sources"));
    QVERIFY(QDir().mkpath(sources));
    contents = mixedData(2'000'000, 21);
    writeOrAbort(sources + "/plain.gbk", contents);
    QCOMPARE(zip(sources + "/plain.gbk", sources + "/packed.gbz"), 0);
    pipePath = sources + "/pipe";
}

void TestScratchFiles::init() {
    folder = dir.filePath(QStringLiteral("cible"));
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(QDir().mkpath(folder));
}

void TestScratchFiles::killedRunLeftoverGoes_data() {
    QTest::addColumn<QString>("targetName");
    QTest::addColumn<NextRun>("next");
    QTest::newRow("Zip") << "base.gbz" << NextRun::Zip;
    QTest::newRow("UnZip") << "base.gbz" << NextRun::UnZip;
    QTest::newRow("copy sink") << "base.gbz" << NextRun::CopySink;
    QTest::newRow("zstd sink") << "base.gbz" << NextRun::ZstdSink;
    // The target's name is cut in the scratch file's, which is still known.
    QTest::newRow("Zip, a name of 255 bytes") << nameOfBytes(255, ".gbz") << NextRun::Zip;
}

// A Zip killed while it writes leaves its scratch file; the next backup or
// restore into that folder leaves the target alone there.
void TestScratchFiles::killedRunLeftoverGoes() {
    QFETCH(QString, targetName);
    QFETCH(NextRun, next);
    const QString target = folder + "/" + targetName;
    {
        ZipInChild killed(pipePath, target);
        QVERIFY(killed.start(mixedData(8'000'000, 22)));
        killed.kill();
    }
    const QStringList left = entries(folder);
    QCOMPARE(left.size(), 1);
    QVERIFY2(left[0].startsWith(".") && left[0].endsWith(".tmp"), qPrintable(left[0]));

    switch (next) {
    case NextRun::Zip:
        QCOMPARE(zip(sources + "/plain.gbk", target), 0);
        break;
    case NextRun::UnZip:
        QCOMPARE(unzip(sources + "/packed.gbz", target), 0);
        break;
    case NextRun::CopySink:
    case NextRun::ZstdSink: {
        const std::unique_ptr<BackupSink> sink =
            next == NextRun::CopySink
                ? std::unique_ptr<BackupSink>(std::make_unique<CopySink>(target.toStdString()))
                : std::make_unique<ZstdSink>(target.toStdString());
        sink->write(contents.constData(), contents.size());
        sink->commit();
        break;
    }
    }

    QCOMPARE(entries(folder), QStringList{targetName});
    if (next == NextRun::Zip || next == NextRun::ZstdSink) {
        QCOMPARE(unzip(target, sources + "/check.gbk"), 0);
        QVERIFY(contentOf(sources + "/check.gbk") == contents);
    } else {
        QVERIFY(contentOf(target) == contents);
    }
}

// Among the hidden files of a folder, the next run removes those of this
// program whose process is gone, and only those.
void TestScratchFiles::onlyLeftoversOfEndedRunsGo() {
    ZipInChild killed(pipePath, folder + "/base.gbz");
    QVERIFY(killed.start(mixedData(4'000'000, 23)));
    killed.kill();
    const QStringList killedFiles = scratchFiles(folder);
    QCOMPARE(killedFiles.size(), 1);
    const QString leftover = killedFiles[0];

    ZipInChild live(pipePath + "2", folder + "/vivant.gbz");
    QVERIFY(live.start(mixedData(4'000'000, 24)));
    const QStringList liveFiles = scratchFiles(folder).filter(QStringLiteral(".vivant.gbz."));
    QCOMPARE(liveFiles.size(), 1);
    const QString liveFile = liveFiles[0];

    // This process writes a backup too.
    ZstdSink mine((folder + "/mien.gbx").toStdString());
    mine.write(contents.constData(), contents.size());
    const QStringList mineFiles = scratchFiles(folder).filter(QStringLiteral(".mien.gbx."));
    QCOMPARE(mineFiles.size(), 1);

    // Files that are not this program's, or whose process may still run.
    const QString elsewhere = sources + "/ailleurs";
    writeOrAbort(elsewhere, "a file the link points to");
    const QString host = scratchName.match(leftover).captured(Host);
    const QString otherMachine =
        withPart(leftover, Host, host == "ffffffff" ? "00000000" : "ffffffff");
    const QString link = withPart(leftover, Random, "lienlienlien");
    const QString subfolder = withPart(leftover, Random, "dossierdossi");
    const QStringList kept = {
        QStringLiteral(".cache"),
        // A scratch name without pid and host, which tells no process.
        QStringLiteral(".base.gbz.abcdefghijkl.tmp"),
        // Names that are nearly those of this program.
        QStringLiteral(".base.gbz.saverestore-12-34-notahex0-abcdefghijkl.tmp"),
        QStringLiteral("notes.saverestore-1-2-00000000-abcdefghijkl.tmp"),
        // Another machine writing into a shared folder: its pids mean nothing here.
        otherMachine,
    };
    for (const QString& name : kept)
        writeOrAbort(folder + "/" + name, "not a leftover");
    // Named as leftovers of the killed child, but no regular files.
    QVERIFY(QFile::link(elsewhere, folder + "/" + link));
    QVERIFY(QDir().mkpath(folder + "/" + subfolder));
    // The live child's pid, but a process that started at another time:
    // the one that made this file is gone.
    const QString reused =
        withPart(liveFile, Start,
                 QString::number(scratchName.match(liveFile).captured(Start).toULongLong() + 1));
    writeOrAbort(folder + "/" + reused, "a leftover");

    QCOMPARE(zip(sources + "/plain.gbk", folder + "/base.gbz"), 0);

    QStringList expected = kept + QStringList{"base.gbz", link, subfolder, liveFile, mineFiles[0]};
    expected.sort();
    QCOMPARE(sortedEntries(folder), expected);
    QCOMPARE(contentOf(elsewhere), QByteArray("a file the link points to"));

    // This process's backup was not disturbed; once the child is killed, its
    // file goes too.
    mine.commit();
    live.kill();
    QCOMPARE(zip(sources + "/plain.gbk", folder + "/base.gbz"), 0);
    expected = kept + QStringList{"base.gbz", "mien.gbx", link, subfolder};
    expected.sort();
    QCOMPARE(sortedEntries(folder), expected);
}

// In a folder that several users write into, a leftover of another user's
// killed run is theirs to remove.
void TestScratchFiles::anotherUsersLeftoverStays() {
    if (::geteuid() != 0)
        QSKIP("giving a file to another user takes root");
    ZipInChild killed(pipePath, folder + "/base.gbz");
    QVERIFY(killed.start(mixedData(4'000'000, 25)));
    killed.kill();
    const QStringList left = scratchFiles(folder);
    QCOMPARE(left.size(), 1);
    QCOMPARE(::chown(QFile::encodeName(folder + "/" + left[0]).constData(), 65534, 65534), 0);

    QCOMPARE(zip(sources + "/plain.gbk", folder + "/base.gbz"), 0);

    QStringList expected{left[0], "base.gbz"};
    expected.sort();
    QCOMPARE(sortedEntries(folder), expected);
}

QTEST_GUILESS_MAIN(TestScratchFiles)
#include "tst_scratchfiles.moc"
