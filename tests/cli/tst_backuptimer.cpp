// The scheduled backups: scripts/install-backup-timer.sh installs the program
// and the units saverestore-backup@.service and .timer, which
// systemd-analyze finds sound; the service's command line, run with a job
// file as systemd would, backs up and keeps the newest.
#include "CliRun.h"
#include "ServerFixture.h"
#include "TestFiles.h"
#include "UnitCommand.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <grp.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestFiles;

namespace {

struct Finished {
    int status = -1;
    QString output;
};

// The group of the database server's account, which the service runs in.
gid_t serverGroup() {
    const group* const entry = ::getgrnam("firebird");
    return entry ? entry->gr_gid : static_cast<gid_t>(-1);
}

// Runs `program` to its end, in the group `gid` when one is given, as
// systemd's Group= does.
Finished runToEnd(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment, std::optional<gid_t> gid = std::nullopt) {
    QProcess process;
    process.setProcessEnvironment(environment);
    if (gid)
        process.setChildProcessModifier([gid] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(*gid) != 0)
                ::_exit(125);
        });
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

} // namespace

class TestBackupTimer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void unitsVerified_data();
    void unitsVerified();
    void timerSchedule();
    void serviceCommandLine();

private:
    // Installs into `root` (opt, units, jobs); the installer's output when it fails.
    QString install(const QString& root) const;

    QString filesDir;
    QString root;
};

QString TestBackupTimer::install(const QString& root) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PREFIX"), root + QStringLiteral("/opt"));
    environment.insert(QStringLiteral("UNIT_DIR"), root + QStringLiteral("/units"));
    environment.insert(QStringLiteral("JOB_DIR"), root + QStringLiteral("/jobs"));
    const QString buildDir = QFileInfo(QCoreApplication::applicationDirPath()).path();
    const Finished installer = runToEnd(
        QStringLiteral(SR_SOURCE_DIR "/scripts/install-backup-timer.sh"), {buildDir}, environment);
    return installer.status == 0 ? QString() : installer.output;
}

void TestBackupTimer::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    filesDir = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("backup-timer"));
    QVERIFY(freshSharedFolder(filesDir));
    root = QDir(filesDir).filePath(QStringLiteral("installed"));
    const QString failure = install(root);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestBackupTimer::unitsVerified_data() {
    QTest::addColumn<bool>("programThere");
    QTest::addColumn<QString>("complaint");
    QTest::newRow("as installed") << true << QString();
    // systemd-analyze looks at the program the service starts.
    QTest::newRow("program missing") << false << "is not executable";
}

// No complaint at all, warnings included, for the units as installed.
void TestBackupTimer::unitsVerified() {
    QFETCH(bool, programThere);
    QFETCH(QString, complaint);
    QString installed = root;
    if (!programThere) {
        installed = QDir(filesDir).filePath(QStringLiteral("no-program"));
        QVERIFY(freshSharedFolder(installed));
        const QString failure = install(installed);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(QFile::remove(installed + QStringLiteral("/opt/saverestore")));
    }
    const QString units = installed + QStringLiteral("/units/");
    const Finished verify = runToEnd(QStringLiteral("systemd-analyze"),
                                     {"verify", units + "saverestore-backup@nightly.service",
                                      units + "saverestore-backup@nightly.timer"},
                                     QProcessEnvironment::systemEnvironment());
    if (complaint.isEmpty()) {
        QVERIFY2(verify.status == 0 && verify.output.isEmpty(), qPrintable(verify.output));
    } else {
        QVERIFY2(verify.status != 0, qPrintable(verify.output));
        QVERIFY2(verify.output.contains(complaint), qPrintable(verify.output));
    }
}

// Nightly, a missed night made up, the start spread.
void TestBackupTimer::timerSchedule() {
    const QStringList lines =
        QString::fromUtf8(contentOf(root + QStringLiteral("/units/saverestore-backup@.timer")))
            .split('\n');
    QVERIFY(lines.contains(QStringLiteral("Persistent=true")));
    QVERIFY(lines.contains(QStringLiteral("RandomizedDelaySec=30min")));
    QVERIFY(lines.contains(QStringLiteral("OnCalendar=*-*-* 02:00:00")));
    const Finished calendar =
        runToEnd(QStringLiteral("systemd-analyze"), {"calendar", "*-*-* 02:00:00"},
                 QProcessEnvironment::systemEnvironment());
    QVERIFY2(calendar.status == 0, qPrintable(calendar.output));
}

// The ExecStart of saverestore-backup@nightly.service with the job file
// nightly.conf, three times with KEEP=2 and --verify: the two newest backups
// are there, verified, and restore; the password is in no argument.
void TestBackupTimer::serviceCommandLine() {
    const QString sourceDb = ServerFixture::freshPath(QStringLiteral("timer_source.fdb"));
    ServerFixture::createDatabase(sourceDb, 200);
    const QString backups = QDir(filesDir).filePath(QStringLiteral("backups"));
    QVERIFY(freshSharedFolder(backups));
    const QString jobs = root + QStringLiteral("/jobs/");
    const QString passwordFile = jobs + QStringLiteral("nightly.password");
    QVERIFY(writeFile(passwordFile, ServerFixture::password().toUtf8() + '\n'));
    QVERIFY(QFile::setPermissions(passwordFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(writeFile(jobs + QStringLiteral("nightly.conf"),
                      "# the test's job\nSERVER=" + ServerFixture::server().toUtf8() +
                          "\nDATABASE=" + sourceDb.toUtf8() + "\nOUTPUT=" + backups.toUtf8() +
                          "/{database}_{date}.gbz\nKEEP=2\nISC_USER=\"" +
                          ServerFixture::user().toUtf8() +
                          "\"\nPASSWORD_FILE=" + passwordFile.toUtf8() + "\nOPTIONS=--verify\n"));

    const QString stateDir = QDir(filesDir).filePath(QStringLiteral("state"));
    const UnitCommand service(root + QStringLiteral("/units/saverestore-backup@.service"),
                              QStringLiteral("nightly"), stateDir);
    QVERIFY2(service.error.isEmpty(), qPrintable(service.error));
    QCOMPARE(service.program, root + QStringLiteral("/opt/saverestore"));
    QVERIFY(!service.arguments.join(' ').contains(ServerFixture::password()));
    // systemd makes it root's, for the server's group (Group=firebird,
    // StateDirectoryMode=0770), and runs the job in that group.
    QCOMPARE(service.stateDirectories.size(), 1);
    const QString workFolder = service.stateDirectories.first();
    QDir(workFolder).removeRecursively();
    QVERIFY(QDir().mkpath(workFolder));
    QCOMPARE(::chown(QFile::encodeName(workFolder).constData(), 0, serverGroup()), 0);
    QCOMPARE(::chmod(QFile::encodeName(workFolder).constData(), 0770), 0);
    QProcessEnvironment environment = CliRun::environment();
    environment.remove(QStringLiteral("ISC_USER"));
    environment.remove(QStringLiteral("ISC_PASSWORD"));
    for (auto variable = service.environment.begin(); variable != service.environment.end();
         ++variable)
        environment.insert(variable.key(), variable.value());

    QStringList made;
    for (int run = 1; run <= 3; ++run) {
        // The names are made to the second.
        const qint64 second = QDateTime::currentSecsSinceEpoch();
        while (run > 1 && QDateTime::currentSecsSinceEpoch() == second)
            QThread::msleep(20);
        const Finished backup =
            runToEnd(service.program, service.arguments, environment, serverGroup());
        QVERIFY2(backup.status == 0, qPrintable(backup.output));
        QVERIFY(!backup.output.contains(ServerFixture::password()));
        // Through the working folder, which the server enters as one of its group.
        QVERIFY2(backup.output.startsWith("Fichier sauvegardé vers " + workFolder + "/_temp.gbk\n"),
                 qPrintable(backup.output));
        const QJsonObject summary =
            QJsonDocument::fromJson(backup.output.trimmed().section('\n', -1).toUtf8()).object();
        QCOMPARE(summary["outcome"].toString(), QStringLiteral("done"));
        QVERIFY(summary["verified"].toBool());
        made << QFileInfo(summary["file"].toString()).fileName();
    }
    QCOMPARE(entries(backups), made.mid(1));
    // Root's alone: the backup folder does not hand its group to them.
    for (const QString& name : made.mid(1)) {
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(QDir(backups).filePath(name)).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
    }
    const QString restored = ServerFixture::freshPath(QStringLiteral("timer_restored.fdb"));
    // In the job's working folder, with its user and password.
    CliRun restore({"restore", "--input", QDir(backups).filePath(made.last()), "--database",
                    restored, "--password-file", passwordFile},
                   environment);
    QVERIFY2(restore.finish() && restore.status() == 0, qPrintable(restore.report()));
    QCOMPARE(ServerFixture::clientsDigest(restored), ServerFixture::clientsDigest(sourceDb));
}

QTEST_GUILESS_MAIN(TestBackupTimer)
#include "tst_backuptimer.moc"
