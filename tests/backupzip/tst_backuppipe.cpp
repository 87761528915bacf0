// The backup streamed through a named pipe: what reaches the target, and
// what is left when the server or the target fails.
#include "BackupTestFiles.h"
#include "ServerFixture.h"
#include "ServerLogin.h"
#include "backupzip/pipe/BackupFiles.h"
#include "backupzip/pipe/BackupPipe.h"
#include "exceptions/Exception.h"
#include "firebird/BackupService.h"
#include "firebird/EIBInterBaseError.h"
#include "firebird/RestoreService.h"

#include <QtTest>

#include <chrono>
#include <thread>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

using namespace BackupTestFiles;

namespace {

// Writes `data` into the pipe as the server would, on a thread of its own;
// returns once it is written and the pipe closed.
bool writeLikeServer(const QString& pipePath, const QByteArray& data) {
    bool written = false;
    std::thread writer([&] {
        const int fd = ::open(pipePath.toUtf8().constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t count = ::write(fd, data.constData() + done, data.size() - done);
            if (count <= 0)
                break;
            done += count;
        }
        written = done == data.size();
        ::close(fd);
    });
    writer.join();
    return written;
}

bool isPipe(const QString& path) {
    struct stat info {};
    return ::stat(path.toUtf8().constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// What the target holds once a compressed one is unpacked.
QByteArray plainContents(const QString& target, BackupPipe::Output output) {
    if (output == BackupPipe::Output::Copy)
        return contentOf(target);
    const QString plain = target + QStringLiteral(".plain");
    UnzipBackupFile(target.toStdString(), plain.toStdString());
    const QByteArray contents = contentOf(plain);
    QFile::remove(plain);
    return contents;
}

// The message of the Exception that finish() throws; empty when none is.
QString finishFailure(BackupPipe& pipe) {
    try {
        pipe.finish();
    } catch (const Exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// The text of CopyFileChecked or ZipBackupFile, with the system's reason.
QString failureText(BackupPipe::Output output, const QString& work, const QString& target,
                    std::errc reason) {
    const QString text = output == BackupPipe::Output::Zip
                             ? "Impossible de zipper le fichier " + work + " en " + target
                             : "Impossible de copier le fichier " + work + " vers " + target;
    return text + ": " + QString::fromStdString(std::make_error_code(reason).message());
}

// A server that goes on writing much more than the pipe holds, on a thread
// of its own, until a write fails. It never blocks: it gives up once told
// to, which a pipe still read or still open for reading makes it do.
class EndlessWriter {
public:
    explicit EndlessWriter(const QString& pipePath)
        : thread_([this, pipePath] { run(pipePath); }) {}
    EndlessWriter(const EndlessWriter&) = delete;
    EndlessWriter& operator=(const EndlessWriter&) = delete;
    ~EndlessWriter() { stop(); }

    static constexpr qsizetype total = qsizetype(1) << 30;

    // Waits until `bytes` have gone into the pipe, or the writer has stopped.
    void waitForWritten(qsizetype bytes) {
        // Polled: an end between a look at the count and a wait on it would
        // not wake that wait.
        while (written_ < bytes && !ended_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Tells it to give up, waits for it, and returns the error of its last
    // write: EPIPE when the pipe's reader has gone.
    int stop() {
        giveUp_ = true;
        if (thread_.joinable())
            thread_.join();
        return error_;
    }
    qsizetype written() const { return written_; }

private:
    void run(const QString& pipePath) {
        const int fd = ::open(pipePath.toUtf8().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            error_ = errno;
            end();
            return;
        }
        const QByteArray chunk = mixedData(1 << 16);
        while (written_ < total) {
            // Read before the write: when set, the reader had gone already.
            const bool last = giveUp_;
            const ssize_t count = ::write(fd, chunk.constData(), chunk.size());
            if (count > 0) {
                written_ += count;
                written_.notify_all();
                continue;
            }
            error_ = errno;
            if (errno != EAGAIN || last)
                break;
            pollfd room{fd, POLLOUT, 0};
            ::poll(&room, 1, 20);
        }
        ::close(fd);
        end();
    }
    void end() {
        ended_ = true;
        written_.notify_all();
    }

    std::atomic<qsizetype> written_{0};
    std::atomic<bool> ended_{false};
    std::atomic<bool> giveUp_{false};
    int error_ = 0;
    std::thread thread_;
};

} // namespace

Q_DECLARE_METATYPE(BackupPipe::Output)
Q_DECLARE_METATYPE(std::errc)

class TestBackupPipe : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void streamsToTarget_data();
    void streamsToTarget();
    void unfinishedBackupLeavesTarget_data();
    void unfinishedBackupLeavesTarget();
    void serverBackupThroughPipe_data();
    void serverBackupThroughPipe();
    void serverFailureLeavesTarget_data();
    void serverFailureLeavesTarget();
    void unwritableTargetStillReadToTheEnd_data();
    void unwritableTargetStillReadToTheEnd();
    void targetFillsUpStillReadToTheEnd_data();
    void targetFillsUpStillReadToTheEnd();
    void cancelWhileServerWrites_data();
    void cancelWhileServerWrites();
    void serverBackupCancelled_data();
    void serverBackupCancelled();

private:
    void outputs();

    QString root;
    QString work;
    QString out;
    // The pipe, and a target whose name says neither .gbk nor .gbz.
    QString workPath;
    QString target;
};

void TestBackupPipe::initTestCase() {
    // A write into a pipe without a reader fails with EPIPE, as it does in
    // the server, instead of ending this process.
    std::signal(SIGPIPE, SIG_IGN);
    SERVER_FIXTURE_REQUIRED();
    root = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("backup-pipe"));
    work = root + QStringLiteral("/travail");
    out = root + QStringLiteral("/sorties");
    workPath = work + QStringLiteral("/_temp.gbk");
    target = out + QStringLiteral("/base.gbx");
}

// The server account writes into the working folder, as the program's
// own working folder lets it: through the ACL entries that give its pipe
// to the server's account and to no one else.
void TestBackupPipe::init() {
    QDir(root).removeRecursively();
    QVERIFY(ServerFixture::makeServerWorkFolder(root, QFileInfo(work).fileName()));
    QVERIFY(QDir().mkpath(out));
}

void TestBackupPipe::outputs() {
    QTest::addColumn<BackupPipe::Output>("output");
    QTest::newRow("copy") << BackupPipe::Output::Copy;
    QTest::newRow("zip") << BackupPipe::Output::Zip;
}

void TestBackupPipe::streamsToTarget_data() {
    QTest::addColumn<BackupPipe::Output>("output");
    QTest::addColumn<QString>("targetName");
    QTest::addColumn<bool>("replaces");
    QTest::newRow("copy, new file") << BackupPipe::Output::Copy << "base.gbk" << false;
    QTest::newRow("copy over a backup") << BackupPipe::Output::Copy << "base.gbk" << true;
    QTest::newRow("copy into new folders") << BackupPipe::Output::Copy << "a/b/base.gbk" << false;
    QTest::newRow("zip, new file") << BackupPipe::Output::Zip << "base.gbz" << false;
    QTest::newRow("zip over a backup") << BackupPipe::Output::Zip << "base.gbz" << true;
}

// More than the pipe holds and than one flush step, in an odd size.
void TestBackupPipe::streamsToTarget() {
    QFETCH(BackupPipe::Output, output);
    QFETCH(QString, targetName);
    QFETCH(bool, replaces);
    const QString targetPath = out + "/" + targetName;
    if (replaces)
        writeOrAbort(targetPath, "an older backup");
    const QByteArray data = mixedData(9 * 1024 * 1024 + 333);

    {
        const auto pipe =
            BackupPipe::open(workPath.toStdString(), targetPath.toStdString(), output);
        QVERIFY(pipe);
        QVERIFY(isPipe(workPath));
        QVERIFY(writeLikeServer(workPath, data));
        pipe->finish();
    }

    QVERIFY(plainContents(targetPath, output) == data);
    QCOMPARE(entries(work), QStringList());
    QCOMPARE(entries(QFileInfo(targetPath).path()), QStringList{QFileInfo(targetPath).fileName()});
}

void TestBackupPipe::unfinishedBackupLeavesTarget_data() {
    QTest::addColumn<BackupPipe::Output>("output");
    QTest::addColumn<bool>("writerCame");
    QTest::addColumn<bool>("finished");
    QTest::newRow("copy, cut short") << BackupPipe::Output::Copy << true << false;
    QTest::newRow("zip, cut short") << BackupPipe::Output::Zip << true << false;
    QTest::newRow("copy, nobody wrote") << BackupPipe::Output::Copy << false << false;
    QTest::newRow("zip, nobody wrote") << BackupPipe::Output::Zip << false << false;
    // A server on another machine succeeds without ever opening this pipe.
    QTest::newRow("copy, success written elsewhere") << BackupPipe::Output::Copy << false << true;
    QTest::newRow("zip, success written elsewhere") << BackupPipe::Output::Zip << false << true;
}

// A server that stops half way (its failure reported, so finish() is not
// called) or never writes: the older backup stays, nothing else is left.
void TestBackupPipe::unfinishedBackupLeavesTarget() {
    QFETCH(BackupPipe::Output, output);
    QFETCH(bool, writerCame);
    QFETCH(bool, finished);
    writeOrAbort(target, "an older backup");

    {
        const auto pipe = BackupPipe::open(workPath.toStdString(), target.toStdString(), output);
        QVERIFY(pipe);
        if (writerCame)
            QVERIFY(writeLikeServer(workPath, mixedData(3 * 1024 * 1024)));
        if (finished)
            QCOMPARE(finishFailure(*pipe),
                     failureText(output, workPath, target, std::errc::no_message_available));
    }

    QCOMPARE(contentOf(target), QByteArray("an older backup"));
    QCOMPARE(entries(work), QStringList());
    QCOMPARE(entries(out), QStringList{"base.gbx"});
}

void TestBackupPipe::serverBackupThroughPipe_data() {
    outputs();
}

// The server writes into the pipe; what reaches the target restores every row.
void TestBackupPipe::serverBackupThroughPipe() {
    QFETCH(BackupPipe::Output, output);
    bool pipeWhileWriting = false;

    {
        const auto pipe = BackupPipe::open(workPath.toStdString(), target.toStdString(), output);
        QVERIFY(pipe);
        BackupService::run(serverLogin(),
                           {.database = ServerFixture::testDatabase().toStdString(),
                            .serverFile = workPath.toStdString()},
                           {.whileOpen = [&] { pipeWhileWriting = isPipe(workPath); }});
        pipe->finish();
    }
    QVERIFY(pipeWhileWriting);
    QCOMPARE(entries(work), QStringList());

    const QString plain = work + QStringLiteral("/restore.gbk");
    if (output == BackupPipe::Output::Zip) {
        UnzipBackupFile(target.toStdString(), plain.toStdString());
    } else {
        // The target is its owner's alone: the copy the server reads is
        // readable by the group class, as the program's working file is.
        QVERIFY(QFile::copy(target, plain));
        QVERIFY(QFile::setPermissions(plain, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadGroup));
    }
    const QString database = ServerFixture::freshPath(QStringLiteral("backup_pipe.fdb"));
    RestoreService::run(
        serverLogin(), {.serverFile = plain.toStdString(), .database = database.toStdString()}, {});
    QCOMPARE(ServerFixture::clientsDigest(database),
             ServerFixture::clientsDigest(ServerFixture::testDatabase()));
}

void TestBackupPipe::serverFailureLeavesTarget_data() {
    outputs();
}

void TestBackupPipe::serverFailureLeavesTarget() {
    QFETCH(BackupPipe::Output, output);
    writeOrAbort(target, "an older backup");
    const std::string missing = (root + QStringLiteral("/absente.fdb")).toStdString();

    {
        const auto pipe = BackupPipe::open(workPath.toStdString(), target.toStdString(), output);
        QVERIFY(pipe);
        QVERIFY_THROWS_EXCEPTION(
            EIBInterBaseError,
            BackupService::run(serverLogin(),
                               {.database = missing, .serverFile = workPath.toStdString()}, {}));
    }

    QCOMPARE(contentOf(target), QByteArray("an older backup"));
    QCOMPARE(entries(work), QStringList());
    QCOMPARE(entries(out), QStringList{"base.gbx"});
}

void TestBackupPipe::unwritableTargetStillReadToTheEnd_data() {
    QTest::addColumn<BackupPipe::Output>("output");
    QTest::addColumn<QString>("targetName");
    QTest::addColumn<std::errc>("reason");
    // Zip makes no folder; a plain copy makes one, but not in a file's place.
    QTest::newRow("zip into a missing folder")
        << BackupPipe::Output::Zip << "absent/base.gbz" << std::errc::no_such_file_or_directory;
    QTest::newRow("copy below a file")
        << BackupPipe::Output::Copy << "fichier/base.gbk" << std::errc::not_a_directory;
}

// The target cannot be written: the server still ends its backup, which
// would hang on a pipe nobody reads, and the user is told.
void TestBackupPipe::unwritableTargetStillReadToTheEnd() {
    QFETCH(BackupPipe::Output, output);
    QFETCH(QString, targetName);
    QFETCH(std::errc, reason);
    const QString targetPath = out + "/" + targetName;
    writeOrAbort(out + QStringLiteral("/fichier"), "a file");

    const auto pipe = BackupPipe::open(workPath.toStdString(), targetPath.toStdString(), output);
    QVERIFY(pipe);
    BackupService::run(serverLogin(),
                       {.database = ServerFixture::testDatabase().toStdString(),
                        .serverFile = workPath.toStdString()},
                       {});
    QCOMPARE(finishFailure(*pipe), failureText(output, workPath, targetPath, reason));
    QCOMPARE(entries(out), QStringList{"fichier"});
}

void TestBackupPipe::targetFillsUpStillReadToTheEnd_data() {
    outputs();
}

// The target's disk fills up half way, played by a limit on the size of the
// files this process writes: the writer still writes all it has, and the
// user is told why.
void TestBackupPipe::targetFillsUpStillReadToTheEnd() {
    QFETCH(BackupPipe::Output, output);
    writeOrAbort(target, "an older backup");
    const QByteArray data = mixedData(6 * 1024 * 1024);
    const auto pipe = BackupPipe::open(workPath.toStdString(), target.toStdString(), output);
    QVERIFY(pipe);

    struct rlimit limit {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const struct rlimit small { 64 << 10, limit.rlim_max };
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = writeLikeServer(workPath, data);
    const QString failure = finishFailure(*pipe);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(written);
    QCOMPARE(failure, failureText(output, workPath, target, std::errc::file_too_large));
    QCOMPARE(contentOf(target), QByteArray("an older backup"));
    QCOMPARE(entries(out), QStringList{"base.gbx"});
}

void TestBackupPipe::cancelWhileServerWrites_data() {
    QTest::addColumn<BackupPipe::Output>("output");
    QTest::addColumn<bool>("explicitly");
    QTest::newRow("copy, destroyed") << BackupPipe::Output::Copy << false;
    QTest::newRow("zip, destroyed") << BackupPipe::Output::Zip << false;
    QTest::newRow("copy, Cancel()") << BackupPipe::Output::Copy << true;
    QTest::newRow("zip, Cancel()") << BackupPipe::Output::Zip << true;
}

// A backup abandoned while the server writes: the pipe stops reading at
// once, the server's next write fails, and nothing is left of the backup.
void TestBackupPipe::cancelWhileServerWrites() {
    QFETCH(BackupPipe::Output, output);
    QFETCH(bool, explicitly);
    writeOrAbort(target, "an older backup");
    auto pipe = BackupPipe::open(workPath.toStdString(), target.toStdString(), output);
    QVERIFY(pipe);
    EndlessWriter writer(workPath);
    // More than the pipe holds: the program has been reading.
    writer.waitForWritten(4 << 20);

    if (explicitly) {
        pipe->cancel();
        // The writer is refused by itself, while the pipe is still there.
        writer.waitForWritten(EndlessWriter::total);
        QCOMPARE(entries(work), QStringList{"_temp.gbk"});
    } else {
        pipe.reset();
    }
    const qsizetype writtenAtCancel = writer.written();

    QCOMPARE(writer.stop(), EPIPE);
    QVERIFY(writtenAtCancel >= 4 << 20);
    QVERIFY(writtenAtCancel < EndlessWriter::total);
    pipe.reset();
    QCOMPARE(contentOf(target), QByteArray("an older backup"));
    QCOMPARE(entries(work), QStringList());
    QCOMPARE(entries(out), QStringList{"base.gbx"});
}

void TestBackupPipe::serverBackupCancelled_data() {
    QTest::addColumn<BackupPipe::Output>("output");
    QTest::addColumn<int>("cancelAt");
    QTest::newRow("copy, before the server started") << BackupPipe::Output::Copy << 0;
    QTest::newRow("copy, while it writes") << BackupPipe::Output::Copy << 10;
    QTest::newRow("zip, before the server started") << BackupPipe::Output::Zip << 0;
    QTest::newRow("zip, while it writes") << BackupPipe::Output::Zip << 10;
}

// The real server, cancelled as the program does between two output lines:
// its backup fails at its next write, and it serves the next backup.
void TestBackupPipe::serverBackupCancelled() {
    QFETCH(BackupPipe::Output, output);
    QFETCH(int, cancelAt);
    const QString database = ServerFixture::freshPath(QStringLiteral("backup_pipe_large.fdb"));
    // A backup of several times what the pipe holds.
    ServerFixture::createDatabase(database, 60000);
    writeOrAbort(target, "an older backup");

    auto pipe = BackupPipe::open(workPath.toStdString(), target.toStdString(), output);
    QVERIFY(pipe);
    QString failure;
    if (cancelAt == 0)
        pipe->cancel();
    try {
        // Some lines in, the server has opened the pipe and writes into it.
        BackupService::run(
            serverLogin(),
            {.database = database.toStdString(), .serverFile = workPath.toStdString()},
            {.beforeFetch = [&](int fetch) {
                if (fetch == cancelAt)
                    pipe->cancel();
            }});
    } catch (const Exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // Even when it came after the cancel, the server found the pipe and was
    // refused (the text below), instead of writing a file of its own under
    // that name; its failed backup removes the path.
    QVERIFY(!QFileInfo(workPath).isFile());
    pipe.reset();

    QVERIFY2(failure.contains(QLatin1String("while writing to backup file")), qPrintable(failure));
    QCOMPARE(contentOf(target), QByteArray("an older backup"));
    QCOMPARE(entries(work), QStringList());
    QCOMPARE(entries(out), QStringList{"base.gbx"});

    const auto next = BackupPipe::open(workPath.toStdString(), target.toStdString(), output);
    QVERIFY(next);
    BackupService::run(serverLogin(),
                       {.database = ServerFixture::testDatabase().toStdString(),
                        .serverFile = workPath.toStdString()},
                       {});
    next->finish();
    QVERIFY(plainContents(target, output).size() > 100000);
    QFile::remove(database);
}

QTEST_MAIN(TestBackupPipe)
#include "tst_backuppipe.moc"
