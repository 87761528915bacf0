// The scheduled backups: scripts/install-backup-timer.sh installs the program
// and the units saverestore-backup@.service and .timer and the alert
// saverestore-alert@.service, which systemd-analyze finds sound; the
// service's command line, run with a job file as systemd would, backs up,
// keeps the newest and leaves its records in the history of the state
// folder; a failed job's alert runs the administrator's command with the
// job's name, its journal's last lines and its JSON summary.
#include "CliRun.h"
#include "ServerFixture.h"
#include "TestFiles.h"
#include "UnitCommand.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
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

// How a run ended: its exit code, or -1 after a crash, and all it printed on both channels.
struct Finished {
    int status = -1;
    QString output;
};

// The group of the database server's account, which the service runs in.
gid_t serverGroup() {
    // Without that group the result is -1, which chown() takes as "leave the group as it is" and
    // setgid() refuses, so a run in it ends with status 125.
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
            // This runs in the child before the program starts. The supplementary groups are
            // dropped as well, so that access through a group comes from `gid` alone. If either
            // call fails, the child ends with 125 rather than running the program in the wrong
            // group.
            if (::setgroups(0, nullptr) != 0 || ::setgid(*gid) != 0)
                ::_exit(125);
        });
    // One channel keeps the lines in the order they were written; the tests rely on the JSON
    // summary being the last of them.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

} // namespace

// The tests share one installation, made once by initTestCase() before any of them runs. Each
// writes its own job files into it, nightly.* or failing.*, so that neither test depends on the
// other's job. Functions ending in _data supply the rows for the test of the same name.
class TestBackupTimer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void unitsVerified_data();
    void unitsVerified();
    void timerSchedule();
    void serviceCommandLine();
    void alertOfAFailedJob_data();
    void alertOfAFailedJob();

private:
    // Installs into `root` (opt, units, jobs); the installer's output when it fails.
    QString install(const QString& root) const;

    QString filesDir;
    // The shared installation. A test that has to damage one installs another elsewhere, as
    // unitsVerified() does.
    QString root;
};

// The parameter hides the member of the same name, so the installation can go to any folder. The
// three variables direct the installer there, away from the system's own folders.
QString TestBackupTimer::install(const QString& root) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PREFIX"), root + QStringLiteral("/opt"));
    environment.insert(QStringLiteral("UNIT_DIR"), root + QStringLiteral("/units"));
    environment.insert(QStringLiteral("JOB_DIR"), root + QStringLiteral("/jobs"));
    // The folder above the one that holds this test's executable: for /b/tests it is /b.
    const QString buildDir = QFileInfo(QCoreApplication::applicationDirPath()).path();
    const Finished installer = runToEnd(
        QStringLiteral(SR_SOURCE_DIR "/scripts/install-backup-timer.sh"), {buildDir}, environment);
    return installer.status == 0 ? QString() : installer.output;
}

void TestBackupTimer::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    filesDir = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("backup-timer"));
    // The folder has to be there, and empty, before install() fills a subfolder of it.
    QVERIFY(freshSharedFolder(filesDir));
    root = QDir(filesDir).filePath(QStringLiteral("installed"));
    const QString failure = install(root);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestBackupTimer::unitsVerified_data() {
    QTest::addColumn<bool>("programThere");
    // An empty complaint means that no output at all is accepted.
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
        // The program is removed from a second installation, because the later tests run the one
        // under `root`.
        installed = QDir(filesDir).filePath(QStringLiteral("no-program"));
        QVERIFY(freshSharedFolder(installed));
        const QString failure = install(installed);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(QFile::remove(installed + QStringLiteral("/opt/saverestore")));
    }
    const QString units = installed + QStringLiteral("/units/");
    // The paths name the instance "nightly", while the installed files are templates whose names
    // have nothing between the @ and the suffix, such as saverestore-backup@.service.
    const Finished verify = runToEnd(QStringLiteral("systemd-analyze"),
                                     {"verify", units + "saverestore-backup@nightly.service",
                                      units + "saverestore-backup@nightly.timer",
                                      units + "saverestore-alert@nightly.service"},
                                     QProcessEnvironment::systemEnvironment());
    // A warning may leave the status at 0, so the output has to be empty too.
    if (complaint.isEmpty()) {
        QVERIFY2(verify.status == 0 && verify.output.isEmpty(), qPrintable(verify.output));
    } else {
        QVERIFY2(verify.status != 0, qPrintable(verify.output));
        QVERIFY2(verify.output.contains(complaint), qPrintable(verify.output));
    }
}

// Nightly, a missed night made up, the start spread.
void TestBackupTimer::timerSchedule() {
    // Whole lines are compared, so a setting that is commented out or has something added does not
    // pass.
    const QStringList lines =
        QString::fromUtf8(contentOf(root + QStringLiteral("/units/saverestore-backup@.timer")))
            .split('\n');
    QVERIFY(lines.contains(QStringLiteral("Persistent=true")));
    QVERIFY(lines.contains(QStringLiteral("RandomizedDelaySec=30min")));
    QVERIFY(lines.contains(QStringLiteral("OnCalendar=*-*-* 02:00:00")));
    // This checks that systemd can read the expression. It is written out again here, so a change
    // of the timer's hour has to be made in both places.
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
    // The comment line and the quotes around the user's name go through the matching cases of
    // readEnvironmentFile(). {database} and {date} are left as they are by UnitCommand, for the
    // program to fill in.
    QVERIFY(writeFile(jobs + QStringLiteral("nightly.conf"),
                      "# the test's job\nSERVER=" + ServerFixture::server().toUtf8() +
                          "\nDATABASE=" + sourceDb.toUtf8() + "\nOUTPUT=" + backups.toUtf8() +
                          "/{database}_{date}.gbz\nKEEP=2\nISC_USER=\"" +
                          ServerFixture::user().toUtf8() +
                          "\"\nPASSWORD_FILE=" + passwordFile.toUtf8() + "\nOPTIONS=--verify\n"));

    const QString stateDir = QDir(filesDir).filePath(QStringLiteral("state"));
    // Made only after the job file is written, because the constructor reads the environment files
    // at once.
    const UnitCommand service(root + QStringLiteral("/units/saverestore-backup@.service"),
                              QStringLiteral("nightly"), stateDir);
    QVERIFY2(service.error.isEmpty(), qPrintable(service.error));
    QCOMPARE(service.program, root + QStringLiteral("/opt/saverestore"));
    QVERIFY(!service.arguments.join(' ').contains(ServerFixture::password()));
    // systemd makes it root's, for the server's group (Group=firebird,
    // StateDirectoryMode=0770), and runs the job in that group.
    QCOMPARE(service.stateDirectories.size(), 1);
    const QString workFolder = service.stateDirectories.first();
    // A folder left by an earlier run of the tests goes first, so the job starts without any
    // state.
    QDir(workFolder).removeRecursively();
    QVERIFY(QDir().mkpath(workFolder));
    // Giving the folder to user 0 takes root. The mode is set by chmod() because the one mkpath()
    // gives is cut by the umask.
    QCOMPARE(::chown(QFile::encodeName(workFolder).constData(), 0, serverGroup()), 0);
    QCOMPARE(::chmod(QFile::encodeName(workFolder).constData(), 0770), 0);
    QProcessEnvironment environment = CliRun::environment();
    // CliRun::environment() has put in the test's user and password. Without them the job can only
    // use what its own file says: the user comes back with the variables below, the password only
    // through PASSWORD_FILE.
    environment.remove(QStringLiteral("ISC_USER"));
    environment.remove(QStringLiteral("ISC_PASSWORD"));
    for (auto variable = service.environment.begin(); variable != service.environment.end();
         ++variable)
        environment.insert(variable.key(), variable.value());

    QStringList made;
    // Three runs with KEEP=2 make the program drop exactly one backup, the first.
    for (int run = 1; run <= 3; ++run) {
        // The names are made to the second.
        const qint64 second = QDateTime::currentSecsSinceEpoch();
        // `second` is read after the previous run has ended, so once the clock has passed it, this
        // run's {date} differs from the one before. Two runs within one second would ask for the
        // same file name. The first run has nothing to wait for.
        while (run > 1 && QDateTime::currentSecsSinceEpoch() == second)
            QThread::msleep(20);
        // Run in the server's group, as the work folder above is open to root and that group
        // alone.
        const Finished backup =
            runToEnd(service.program, service.arguments, environment, serverGroup());
        QVERIFY2(backup.status == 0, qPrintable(backup.output));
        QVERIFY(!backup.output.contains(ServerFixture::password()));
        // Through the working folder, which the server enters as one of its group.
        QVERIFY2(backup.output.startsWith("Fichier sauvegardé vers " + workFolder + "/_temp.gbk\n"),
                 qPrintable(backup.output));
        // The summary is the last line once the final line break is trimmed: "text\n{...}\n" gives
        // "{...}".
        const QJsonObject summary =
            QJsonDocument::fromJson(backup.output.trimmed().section('\n', -1).toUtf8()).object();
        QCOMPARE(summary["outcome"].toString(), QStringLiteral("done"));
        QVERIFY(summary["verified"].toBool());
        made << QFileInfo(summary["file"].toString()).fileName();
    }
    // With the names a, b and c made in turn, mid(1) is b and c. The lists are compared in order,
    // so entries() has to give the older one first.
    QCOMPARE(entries(backups), made.mid(1));
    // The history of the system's jobs, under %S (/var/lib/saverestore).
    const QString historyFile = stateDir + QStringLiteral("/saverestore/history.jsonl");
    const QStringList records =
        QString::fromUtf8(contentOf(historyFile)).split('\n', Qt::SkipEmptyParts);
    // One record for each run, also for the one whose backup was removed: dropping a file does not
    // take its record out of the history.
    QCOMPARE(records.size(), 3);
    // The records stand in the order of the runs, so record 0 belongs to made[0], the backup that
    // is gone.
    for (int run = 0; run < 3; ++run) {
        const QJsonObject record = QJsonDocument::fromJson(records[run].toUtf8()).object();
        QCOMPARE(QFileInfo(record["file"].toString()).fileName(), made[run]);
        QCOMPARE(record["outcome"].toString(), QStringLiteral("done"));
        QCOMPARE(record["database"].toString(), sourceDb);
    }
    const Finished status =
        runToEnd(service.program, {"status", "--database", sourceDb}, environment);
    QVERIFY2(status.status == 0 && status.output.startsWith("SAVERESTORE OK - timer_source.fdb"),
             qPrintable(status.output));
    // Root's alone: the backup folder does not hand its group to them.
    for (const QString& name : made.mid(1)) {
        // The mask takes off the file type but keeps the set-id and sticky bits, so none of those
        // may be set either.
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(QDir(backups).filePath(name)).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
    }
    const QString restored = ServerFixture::freshPath(QStringLiteral("timer_restored.fdb"));
    // In the job's working folder, with its user and password.
    CliRun restore({"restore", "--input", QDir(backups).filePath(made.last()), "--database",
                    restored, "--password-file", passwordFile},
                   environment);
    // finish() comes first in the condition, since the exit code means nothing until the program
    // has ended. The arguments name no server: CliRun adds the test server where the program's
    // default is not the right one.
    QVERIFY2(restore.finish() && restore.status() == 0, qPrintable(restore.report()));
    QCOMPARE(ServerFixture::clientsDigest(restored), ServerFixture::clientsDigest(sourceDb));
}

void TestBackupTimer::alertOfAFailedJob_data() {
    QTest::addColumn<QByteArray>("alertConf");
    QTest::addColumn<bool>("commandRuns");
    // @HOOK@ and @CALLS@ are replaced by real paths in the test. The single quotes keep
    // $SAVERESTORE_JOB as text in the file, and the hook has to receive the job's name for it as
    // its second argument.
    QTest::newRow("command configured")
        << QByteArray("ALERT_COMMAND='@HOOK@ @CALLS@ \"$SAVERESTORE_JOB\"'\n") << true;
    // With empty contents the test writes no alert.conf at all, rather than an empty one.
    QTest::newRow("no alert.conf") << QByteArray() << false;
}

// A job whose password is wrong fails; its unit names the alert, whose
// command runs once with what the job's journal said. There is no journal
// here: journalctl is played by a script that gives the failed run's output.
void TestBackupTimer::alertOfAFailedJob() {
    QFETCH(QByteArray, alertConf);
    QFETCH(bool, commandRuns);
    const QString units = root + QStringLiteral("/units/");
    // No systemd follows OnFailure here. The link between the two units is checked as text, and
    // the alert is started by the test itself further down.
    QVERIFY(QString::fromUtf8(contentOf(units + "saverestore-backup@.service"))
                .split('\n')
                .contains(QStringLiteral("OnFailure=saverestore-alert@%i.service")));
    const QString jobs = root + QStringLiteral("/jobs/");
    const QString passwordFile = jobs + QStringLiteral("failing.password");
    QVERIFY(writeFile(passwordFile, "not-the-password\n"));
    QVERIFY(QFile::setPermissions(passwordFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QString backups = QDir(filesDir).filePath(QStringLiteral("failing-backups"));
    QVERIFY(freshSharedFolder(backups));
    // The same kind of job as the nightly one, but with the user's name unquoted and OPTIONS
    // empty, which as a lone $OPTIONS word adds no argument.
    QVERIFY(
        writeFile(jobs + QStringLiteral("failing.conf"),
                  "SERVER=" + ServerFixture::server().toUtf8() + "\nDATABASE=" +
                      ServerFixture::testDatabase().toUtf8() + "\nOUTPUT=" + backups.toUtf8() +
                      "/{database}_{date}.gbz\nKEEP=2\nISC_USER=" + ServerFixture::user().toUtf8() +
                      "\nPASSWORD_FILE=" + passwordFile.toUtf8() + "\nOPTIONS=\n"));
    const QString stateDir = QDir(filesDir).filePath(QStringLiteral("failing-state"));
    const UnitCommand job(units + QStringLiteral("saverestore-backup@.service"),
                          QStringLiteral("failing"), stateDir);
    QVERIFY2(job.error.isEmpty(), qPrintable(job.error));
    QProcessEnvironment environment = CliRun::environment();
    environment.remove(QStringLiteral("ISC_USER"));
    environment.remove(QStringLiteral("ISC_PASSWORD"));
    for (auto variable = job.environment.begin(); variable != job.environment.end(); ++variable)
        environment.insert(variable.key(), variable.value());
    // The working folder is this test's: the job fails at the server's door.
    environment.insert(
        QStringLiteral("XDG_DATA_HOME"),
        QFileInfo(CliRun::freshWorkFolder(QStringLiteral("backup-timer-failing"))).path());
    // XDG_DATA_HOME was put in after the job's variables, so it wins over a value from the unit.
    // The run stays in the test's own group, for which no group is given.
    const Finished failed = runToEnd(job.program, job.arguments, environment);
    QCOMPARE(failed.status, 1);
    // Kept as text, since the hook must receive this very line and not merely equal JSON.
    const QString summary = failed.output.trimmed().section('\n', -1);
    QCOMPARE(QJsonDocument::fromJson(summary.toUtf8()).object()["outcome"].toString(),
             QStringLiteral("failed"));

    // journalctl as systemd's journal would answer for the failed unit.
    const QString bin = QDir(filesDir).filePath(QStringLiteral("bin"));
    QVERIFY(freshSharedFolder(bin));
    const QString journal = QDir(filesDir).filePath(QStringLiteral("journal.txt"));
    // The journal holds what the failed run really printed, so the alert script has to find the
    // summary in genuine output.
    QVERIFY(writeFile(journal, failed.output.toUtf8()));
    const QString asked = QDir(filesDir).filePath(QStringLiteral("journalctl-arguments"));
    // Arguments noted for an earlier row must not be taken for this row's.
    QFile::remove(asked);
    // The script notes its arguments on one line and then prints the journal. Both paths stand
    // between single quotes, so they must not contain one.
    QVERIFY(writeFile(bin + "/journalctl", "#!/bin/sh\necho \"$*\" >'" + asked.toUtf8() +
                                               "'\ncat '" + journal.toUtf8() + "'\n"));
    const QString calls = QDir(filesDir).filePath(QStringLiteral("alert-calls"));
    // Emptied for each row, because the hook numbers its calls by the files it finds here.
    QVERIFY(freshSharedFolder(calls));
    const QString hook = QDir(filesDir).filePath(QStringLiteral("alert-hook.sh"));
    // The number is taken before the first file is written: the first call finds none and writes
    // 0.*, and a second would find five and write 5.*. The list of files thus shows how often the
    // hook ran. printf '%s' adds no line break, so the contents can be compared exactly.
    QVERIFY(writeFile(hook, "#!/bin/bash\nn=$(ls \"$1\" | wc -l)\nprintf '%s' \"$2\" "
                            ">\"$1/$n.job\"\nprintf '%s' \"$SAVERESTORE_JOURNAL\" "
                            ">\"$1/$n.journal\"\nprintf '%s' \"$SAVERESTORE_SUMMARY\" "
                            ">\"$1/$n.summary\"\nprintf '%s' \"$SAVERESTORE_UNIT\" "
                            ">\"$1/$n.unit\"\ncat >\"$1/$n.stdin\"\n"));
    for (const QString& script : {bin + "/journalctl", hook})
        QVERIFY(QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner));
    // An earlier row may have written one, and the row without a command needs it to be absent.
    QFile::remove(jobs + QStringLiteral("alert.conf"));
    if (!alertConf.isEmpty())
        QVERIFY(writeFile(jobs + QStringLiteral("alert.conf"),
                          QByteArray(alertConf)
                              .replace("@HOOK@", hook.toUtf8())
                              .replace("@CALLS@", calls.toUtf8())));

    // Made after alert.conf is in its final state, in case the unit names it as an environment
    // file. The instance is the failed job's name, as %i in OnFailure would pass it.
    const UnitCommand alert(units + QStringLiteral("saverestore-alert@.service"),
                            QStringLiteral("failing"), stateDir);
    QVERIFY2(alert.error.isEmpty(), qPrintable(alert.error));
    QCOMPARE(alert.program, root + QStringLiteral("/opt/saverestore-alert.sh"));
    QProcessEnvironment alertEnvironment = QProcessEnvironment::systemEnvironment();
    // The test's folder comes first in PATH, so its journalctl is found before the system's.
    alertEnvironment.insert(QStringLiteral("PATH"),
                            bin + ':' + alertEnvironment.value(QStringLiteral("PATH")));
    for (auto variable = alert.environment.begin(); variable != alert.environment.end(); ++variable)
        alertEnvironment.insert(variable.key(), variable.value());
    const Finished alerted = runToEnd(alert.program, alert.arguments, alertEnvironment);
    // Expected in both rows: having no alert command is reported in the output, not as a failure.
    QVERIFY2(alerted.status == 0, qPrintable(alerted.output));
    if (!commandRuns) {
        QVERIFY2(alerted.output.contains("Pas de commande d'alerte (ALERT_COMMAND)"),
                 qPrintable(alerted.output));
        QCOMPARE(entries(calls), QStringList());
        return;
    }
    // The script's echo ended the line, hence the trim.
    QCOMPARE(QString::fromUtf8(contentOf(asked)).trimmed(),
             QStringLiteral("--unit=saverestore-backup@failing.service --lines=30 --output=cat "
                            "--no-pager"));
    // Exactly one call, numbered 0; a second would have added five more files.
    QCOMPARE(entries(calls), (QStringList{"0.job", "0.journal", "0.stdin", "0.summary", "0.unit"}));
    QCOMPARE(contentOf(calls + "/0.job"), QByteArray("failing"));
    QCOMPARE(contentOf(calls + "/0.unit"), QByteArray("saverestore-backup@failing.service"));
    // The variable carries the journal without a final line break, while standard input, compared
    // next, ends with one.
    QCOMPARE(QString::fromUtf8(contentOf(calls + "/0.journal")), failed.output.trimmed());
    QCOMPARE(QString::fromUtf8(contentOf(calls + "/0.stdin")), failed.output.trimmed() + '\n');
    QCOMPARE(QString::fromUtf8(contentOf(calls + "/0.summary")), summary);
}

QTEST_GUILESS_MAIN(TestBackupTimer)
#include "tst_backuptimer.moc"
