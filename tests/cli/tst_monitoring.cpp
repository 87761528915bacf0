// Someone hears when a backup fails: real runs of the program against the
// server leave their records in the history; `saverestore status` answers
// 0 after a success and 2 after a failure; the failure command runs once,
// without a shell, with the outcome in its environment, and its own failure
// changes nothing; the metrics of --metrics-dir are served by Debian's
// node exporter; --keep-days removes backups by their age. A nightly level 1
// is no shrunk backup; a pipe under the history's name, a misspelt status
// and an odd database name leave status a plugin's one line and its
// UNKNOWN; a database of the second server is named as the line names it.
#include "CliRun.h"
#include "NodeExporter.h"
#include "RemoteServer.h"
#include "ServerFixture.h"
#include "TestFiles.h"
#include "history/OperationHistory.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QtTest>

#include <sys/stat.h>

using namespace TestFiles;

namespace {

// The hook: notes each call's arguments and environment, NUL-separated, in
// the folder its first argument names.
const QByteArray hookScript = R"(#!/bin/bash
calls=$1
shift
n=$(ls "$calls" | wc -l)
printf '%s\0' "$@" >"$calls/call-$n.args"
env -0 >"$calls/call-$n.env"
)";

// One run of the hook. The folder it was given first is shifted away in the script, so the
// arguments here begin with the word after it.
struct Call {
    QStringList arguments;
    QMap<QString, QString> environment;
};

// The calls the hook noted in `folder`, in their order.
QList<Call> callsIn(const QString& folder) {
    QList<Call> calls;
    // The script numbers a call by the files already in the folder, and each call leaves two, so
    // the first is call-0, the second call-2, the third call-4. The step must stay in line with
    // the number of files the script writes; the loop ends at the first number without an .args
    // file.
    for (int n = 0; QFile::exists(QStringLiteral("%1/call-%2.args").arg(folder).arg(n)); n += 2) {
        const QString base = QStringLiteral("%1/call-%2").arg(folder).arg(n);
        Call call;
        // Each word ends with a NUL, so the split leaves an empty piece at the end. A call without
        // arguments leaves a lone NUL, since printf still applies its format once, and reads back
        // as an empty list. An argument that is itself empty is dropped here too.
        for (const QByteArray& word : contentOf(base + ".args").split('\0'))
            if (!word.isEmpty())
                call.arguments << QString::fromUtf8(word);
        for (const QByteArray& entry : contentOf(base + ".env").split('\0')) {
            // Cut at the first '=' only: a value such as JSON or a message may hold more of them.
            // The empty piece after the last NUL has no '=', gives -1 and is skipped.
            const qsizetype equals = entry.indexOf('=');
            if (equals > 0)
                call.environment.insert(QString::fromUtf8(entry.left(equals)),
                                        QString::fromUtf8(entry.mid(equals + 1)));
        }
        calls << call;
    }
    return calls;
}

// Returns once the clock shows a later whole second than at the call, so the wait is about a
// second at the longest, checked every 20 ms.
void waitForTheNextSecond() {
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    while (QDateTime::currentSecsSinceEpoch() <= second)
        QThread::msleep(20);
}

// Text that is no number, the empty string included, becomes -1, which fails the comparisons with
// sizes and times below instead of passing for a zero. Exponent forms such as 1.5e+09 are read as
// well.
double number(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : -1;
}

} // namespace

// QtTest runs the slots in the order declared here, and a slot ending in _data fills the table for
// the slot of the same name. The databases, the hook and the default state folder are shared by
// the tests. successThenFailure counts the records of that state folder from zero, so it has to
// stay ahead of the tests that also write there; tests that need a history of their own go through
// environmentIn().
class TestMonitoring : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void successThenFailure();
    void outcomeCommandFails_data();
    void outcomeCommandFails();
    void historyCannotBeWritten();
    void keepDays_data();
    void keepDays();
    void incrementalChain();
    void historyIsAPipe();
    void statusUsage_data();
    void statusUsage();
    void databaseOnItsServer();
    void oddNameOnOneLine();

private:
    // Another password is how a test makes the server refuse a run while everything else stays the
    // same.
    QProcessEnvironment environment(const QString& password = ServerFixture::password()) const;
    // environment() with `state` as the state folder.
    QProcessEnvironment environmentIn(const QString& state) const;
    // Deletes whatever an earlier run left under the name, then makes the folder again; the answer
    // is empty when it cannot be made. Calling it twice with one name throws away the first
    // contents, as the rows of a data-driven test do on purpose.
    QString freshFolder(const QString& name) const;
    std::vector<HistoryRecord> history() const;
    std::vector<HistoryRecord> historyIn(const QString& state) const;
    // The exporter's saverestore lines and its scrape error, for the log.
    void showMetrics(const QString& metrics) const;
    // `saverestore status` of history_stock.fdb, its line and its JSON:
    // both exit with `exitStatus`, the line starts with `start`.
    void expectStatus(const char* when, int exitStatus, const QString& start) const;

    // Holds the hook, the state folders, the metrics and the backups of these tests; the databases
    // are placed by ServerFixture instead.
    QString filesDir;
    // The XDG_STATE_HOME of each run that does not ask for another one, so its history grows from
    // test to test.
    QString stateHome;
    QString metricsDir;
    QString hook;
    // Backed up by successThenFailure alone, which lets that test expect exact record counts.
    QString stockDb;
    // A smaller database for the tests in which the backup itself is not the point.
    QString otherDb;
};

// A failed check in this slot makes QtTest skip all the tests, so none runs with an empty path or
// without its databases.
void TestMonitoring::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    QVERIFY(!CliRun::freshWorkFolder(QStringLiteral("history-runs")).isEmpty());
    filesDir = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("history-files"));
    QVERIFY(freshSharedFolder(filesDir));
    stateHome = freshFolder(QStringLiteral("state"));
    metricsDir = freshFolder(QStringLiteral("metrics"));
    hook = QDir(filesDir).filePath(QStringLiteral("hook.sh"));
    QVERIFY(writeFile(hook, hookScript));
    // The program starts the hook directly, without a shell, so the file itself must be
    // executable; the kernel then finds bash through the script's first line.
    QVERIFY(QFile::setPermissions(hook, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner));
    stockDb = ServerFixture::freshPath(QStringLiteral("history_stock.fdb"));
    ServerFixture::createDatabase(stockDb, 200);
    otherDb = ServerFixture::freshPath(QStringLiteral("history_other.fdb"));
    ServerFixture::createDatabase(otherDb, 50);
}

QProcessEnvironment TestMonitoring::environment(const QString& password) const {
    QProcessEnvironment environment = CliRun::environment();
    // insert() replaces a value already present, so the state folder and the password set here win
    // over those of the base environment.
    environment.insert(QStringLiteral("XDG_STATE_HOME"), stateHome);
    environment.insert(QStringLiteral("ISC_PASSWORD"), password);
    return environment;
}

QProcessEnvironment TestMonitoring::environmentIn(const QString& state) const {
    // The local variable hides the method of the same name, hence the this->.
    QProcessEnvironment environment = this->environment();
    environment.insert(QStringLiteral("XDG_STATE_HOME"), state);
    return environment;
}

QString TestMonitoring::freshFolder(const QString& name) const {
    const QString folder = QDir(filesDir).filePath(name);
    QDir(folder).removeRecursively();
    return QDir().mkpath(folder) ? folder : QString();
}

std::vector<HistoryRecord> TestMonitoring::history() const {
    return historyIn(stateHome);
}

std::vector<HistoryRecord> TestMonitoring::historyIn(const QString& state) const {
    // Reads the file the program wrote through the program's own class. The tests rely on the
    // records coming in the order written, the oldest at index 0.
    return OperationHistory((state + QStringLiteral("/saverestore/history.jsonl")).toStdString())
        .records();
}

void TestMonitoring::showMetrics(const QString& metrics) const {
    QStringList shown;
    for (const QString& line : metrics.split('\n'))
        if (line.startsWith(QLatin1String("saverestore_")) ||
            line.startsWith(QLatin1String("node_textfile_scrape_error")))
            shown << line;
    qInfo().noquote() << "node exporter:\n" + shown.join('\n');
}

// A failed check in here returns from this helper only, not from the test that called it. The
// caller has to look at QTest::currentTestFailed() afterwards, or it would carry on after a
// failure.
void TestMonitoring::expectStatus(const char* when, int exitStatus, const QString& start) const {
    const QStringList arguments{"status", "--database", "history_stock.fdb"};
    CliRun line(arguments, environment());
    CliRun json(arguments + QStringList{"--json"}, environment());
    QVERIFY(line.finish() && json.finish());
    qInfo().noquote() << "status" << when << "exit" << line.status() << ":" << line.out();
    qInfo().noquote() << "status --json" << when << "exit" << json.status() << ":" << json.out();
    QCOMPARE(line.status(), exitStatus);
    QCOMPARE(json.status(), exitStatus);
    QVERIFY2(line.out().startsWith(start), qPrintable(line.report()));
    // Exactly one line end: a monitor that reads a plugin's first line then misses nothing.
    QCOMPARE(line.out().count('\n'), 1);
    // The JSON carries the same sentence without its line end, so one is added before comparing.
    // The two come from separate processes, and must still agree to the letter.
    QCOMPARE(json.json()["line"].toString() + '\n', line.out());
    QCOMPARE(json.json()["status"].toInt(), exitStatus);
}

// A verified backup, then one the server refuses (a wrong password), then a
// good one again: the commands, the records, the status and the metrics
// after each.
void TestMonitoring::successThenFailure() {
    // One folder for each outcome, so that counting the calls in both shows which command ran and
    // that the other did not.
    const QString successCalls = freshFolder(QStringLiteral("success-calls"));
    const QString failureCalls = freshFolder(QStringLiteral("failure-calls"));
    const QString backups = freshFolder(QStringLiteral("backups"));
    NodeExporter exporter(metricsDir);
    QVERIFY2(exporter.error().isEmpty(), qPrintable(exporter.error()));
    // Words split as a shell would, nothing expanded or run by one.
    const QStringList arguments{"backup",
                                "--database",
                                stockDb,
                                "--output",
                                backups + "/{database}_{date}.gbz",
                                "--json",
                                "--metrics-dir",
                                metricsDir,
                                "--on-success",
                                hook + ' ' + successCalls + " 'two words' $HOME;touch\\ " +
                                    filesDir + "/shell-ran",
                                "--on-failure",
                                hook + ' ' + failureCalls};
    // The part of a series' labels that picks this database out of the exporter's answer.
    const QString label = QStringLiteral("database=\"%1\"").arg(stockDb);

    // Taken in whole seconds before the run starts, so it is a lower bound for the times in the
    // record and in the metrics.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    CliRun good(arguments + QStringList{"--verify"}, environment());
    QVERIFY2(good.finish() && good.status() == 0, qPrintable(good.report()));
    const QJsonObject summary = good.json();
    const QString written = summary["file"].toString();
    QCOMPARE(callsIn(failureCalls).size(), 0);
    QList<Call> calls = callsIn(successCalls);
    QCOMPARE(calls.size(), 1);
    // The quotes make one word of 'two words', and the backslash keeps the blank after touch
    // inside its word. $HOME and the semicolon arrive as typed, which a shell would have expanded
    // and split.
    QCOMPARE(calls[0].arguments,
             (QStringList{"two words", "$HOME;touch " + filesDir + "/shell-ran"}));
    QVERIFY(!QFile::exists(filesDir + "/shell-ran"));
    QCOMPARE(calls[0].environment["SAVERESTORE_OUTCOME"], QStringLiteral("done"));
    QCOMPARE(calls[0].environment["SAVERESTORE_DATABASE"], stockDb);
    QCOMPARE(calls[0].environment["SAVERESTORE_FILE"], written);
    QCOMPARE(calls[0].environment["SAVERESTORE_MESSAGE"], QStringLiteral("sauvegarde terminée"));
    // The summary is the last line of standard output. The output is trimmed first, since with its
    // final line end the last section would be empty.
    QCOMPARE(calls[0].environment["SAVERESTORE_JSON"], good.out().trimmed().section('\n', -1));

    std::vector<HistoryRecord> records = history();
    // Holds because no earlier test has written to the shared state folder.
    QCOMPARE(records.size(), std::size_t(1));
    QCOMPARE(records[0].operation, QStringLiteral("backup"));
    QCOMPARE(records[0].server, QStringLiteral("localhost"));
    QCOMPARE(records[0].database, stockDb);
    QCOMPARE(records[0].file, written);
    QCOMPARE(records[0].bytes, QFileInfo(written).size());
    QCOMPARE(records[0].outcome, QStringLiteral("done"));
    QVERIFY(records[0].verified);
    QCOMPARE(records[0].level, 0);
    QVERIFY(records[0].time.toSecsSinceEpoch() >= before);

    expectStatus("after a success", 0,
                 "SAVERESTORE OK - history_stock.fdb: last good backup 0 min ago, ");
    // Without this the checks of the metrics would go on after a failed status and bury the first
    // cause.
    if (QTest::currentTestFailed())
        return;

    QString metrics = exporter.metrics();
    showMetrics(metrics);
    QCOMPARE(NodeExporter::value(metrics, "node_textfile_scrape_error", QString()),
             QStringLiteral("0"));
    QCOMPARE(NodeExporter::value(metrics, "saverestore_last_outcome", label), QStringLiteral("1"));
    QCOMPARE(NodeExporter::value(metrics, "saverestore_last_verified", label), QStringLiteral("1"));
    QCOMPARE(number(NodeExporter::value(metrics, "saverestore_last_size_bytes", label)),
             double(QFileInfo(written).size()));
    // Kept for the check after the failed run. The upper bound is taken after the scrape and with
    // its milliseconds, because the timestamp may have a fraction that whole seconds would cut
    // below it.
    const double success =
        number(NodeExporter::value(metrics, "saverestore_last_success_timestamp_seconds", label));
    QVERIFY(success >= double(before) &&
            success <= double(QDateTime::currentMSecsSinceEpoch()) / 1000);
    // A missing series reads as -1 and fails here as well.
    QVERIFY(number(NodeExporter::value(metrics, "saverestore_last_duration_seconds", label)) > 0);
    // The exporter lists the labels by name, so database follows the brace directly; in the file
    // the program writes, server comes first.
    QVERIFY(metrics.contains("saverestore_last_run_timestamp_seconds{" + label));

    // The same words as before without --verify, and a password the server refuses. A failed
    // backup exits with 1, while status reports the same failure with 2.
    CliRun refused(arguments, environment(QStringLiteral("not-the-password")));
    QVERIFY2(refused.finish() && refused.status() == 1, qPrintable(refused.report()));
    QCOMPARE(callsIn(successCalls).size(), 1);
    calls = callsIn(failureCalls);
    QCOMPARE(calls.size(), 1);
    // The failure command names the folder and nothing more, and the script shifts that away.
    QCOMPARE(calls[0].arguments, QStringList());
    QCOMPARE(calls[0].environment["SAVERESTORE_OUTCOME"], QStringLiteral("failed"));
    QCOMPARE(calls[0].environment["SAVERESTORE_DATABASE"], stockDb);
    QCOMPARE(calls[0].environment["SAVERESTORE_FILE"], refused.json()["file"].toString());
    QCOMPARE(calls[0].environment["SAVERESTORE_MESSAGE"], refused.json()["message"].toString());
    QVERIFY(refused.err().startsWith(calls[0].environment["SAVERESTORE_MESSAGE"]));
    records = history();
    // The failure is added after the success, it does not replace it.
    QCOMPARE(records.size(), std::size_t(2));
    QCOMPARE(records[1].outcome, QStringLiteral("failed"));
    QCOMPARE(records[1].message, refused.json()["message"].toString());

    expectStatus("after a failure", 2,
                 "SAVERESTORE CRITICAL - history_stock.fdb: last backup failed 0 min ago: ");
    if (QTest::currentTestFailed())
        return;

    metrics = exporter.metrics();
    showMetrics(metrics);
    QCOMPARE(NodeExporter::value(metrics, "node_textfile_scrape_error", QString()),
             QStringLiteral("0"));
    // The outcome and the verified flag describe the last run, so both fall to 0. The time and the
    // size of the last success, checked next, must keep the values of the first backup: an alert
    // on the age of the last good backup depends on that.
    QCOMPARE(NodeExporter::value(metrics, "saverestore_last_outcome", label), QStringLiteral("0"));
    QCOMPARE(NodeExporter::value(metrics, "saverestore_last_verified", label), QStringLiteral("0"));
    QCOMPARE(
        number(NodeExporter::value(metrics, "saverestore_last_success_timestamp_seconds", label)),
        success);
    QCOMPARE(number(NodeExporter::value(metrics, "saverestore_last_size_bytes", label)),
             double(QFileInfo(written).size()));

    CliRun again(arguments, environment());
    QVERIFY2(again.finish() && again.status() == 0, qPrintable(again.report()));
    // Without --database, status answers for the whole history. That history holds only this
    // database here, so exit 0 shows that the newest record decides and the earlier failure no
    // longer counts.
    CliRun okAgain({"status"}, environment());
    QVERIFY(okAgain.finish());
    QCOMPARE(okAgain.status(), 0);
    // Three runs in all, two good and one refused: each called its own command once and the other
    // not at all.
    QCOMPARE(callsIn(failureCalls).size(), 1);
    QCOMPARE(callsIn(successCalls).size(), 2);
    QCOMPARE(NodeExporter::value(exporter.metrics(), "saverestore_last_outcome", label),
             QStringLiteral("1"));
}

// The first complaint stops at the colon, before the system's own reason. In the last row the
// shell is the command named by the user; its quotes keep the script one word, and what it prints
// must reach the errors ahead of the program's sentence.
void TestMonitoring::outcomeCommandFails_data() {
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("complaint");
    QTest::newRow("missing program") << true << "/nonexistent/alert --now" << 0
                                     << "La commande --on-success « /nonexistent/alert --now » "
                                        "n'a pas pu être lancée : ";
    QTest::newRow("ends with 1") << true << "false" << 0
                                 << "La commande --on-success « false » a fini avec le code 1";
    QTest::newRow("failure command ends with 3")
        << false << "sh -c 'echo alerte envoyée; exit 3'" << 1
        << "alerte envoyée\nLa commande --on-failure « sh -c 'echo alerte envoyée; exit 3' » a "
           "fini avec le code 3";
}

// Told on the errors; the run's exit status and summary stay its own, and
// standard output still ends with the summary.
void TestMonitoring::outcomeCommandFails() {
    QFETCH(bool, succeeds);
    QFETCH(QString, command);
    QFETCH(int, status);
    QFETCH(QString, complaint);
    const QString backups = freshFolder(QStringLiteral("hook-backups"));
    // One flag picks both the option and the password: true gives --on-success with a login that
    // works, false gives --on-failure with one the server refuses. The command under test is thus
    // the one the run calls.
    CliRun run({"backup", "--database", otherDb, "--output", backups + "/other.gbz", "--json",
                succeeds ? "--on-success" : "--on-failure", command},
               environment(succeeds ? ServerFixture::password() : QStringLiteral("wrong")));
    QVERIFY(run.finish());
    QCOMPARE(run.status(), status);
    QVERIFY2(run.err().contains(complaint), qPrintable(run.report()));
    QCOMPARE(run.json()["outcome"].toString(),
             succeeds ? QStringLiteral("done") : QStringLiteral("failed"));
}

// A state folder that cannot be made: the backup is done all the same.
void TestMonitoring::historyCannotBeWritten() {
    const QString blocked = QDir(filesDir).filePath(QStringLiteral("state-blocked"));
    // With a plain file in the folder's place, nothing can be made beneath it, whoever runs the
    // test; a folder without write permission would not stop root.
    QVERIFY(writeFile(blocked, "a file, not a folder\n"));
    QProcessEnvironment blockedEnvironment = environment();
    blockedEnvironment.insert(QStringLiteral("XDG_STATE_HOME"), blocked);
    const QString backups = freshFolder(QStringLiteral("blocked-backups"));
    CliRun run({"backup", "--database", otherDb, "--output", backups + "/other.gbz", "--json"},
               blockedEnvironment);
    QVERIFY(run.finish());
    QCOMPARE(run.status(), 0);
    QCOMPARE(run.json()["outcome"].toString(), QStringLiteral("done"));
    QVERIFY2(run.err().contains("L'historique " + blocked +
                                "/saverestore/history.jsonl n'a pas pu être écrit : Not a "
                                "directory"),
             qPrintable(run.report()));
    // The backup could do without its history, but status has nothing else to answer from: it says
    // so on standard output and exits with 3.
    CliRun unknown({"status"}, blockedEnvironment);
    QVERIFY(unknown.finish());
    QCOMPARE(unknown.status(), 3);
    QCOMPARE(unknown.out(), "SAVERESTORE UNKNOWN - history " + blocked +
                                "/saverestore/history.jsonl: Not a directory\n");
}

void TestMonitoring::keepDays_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QList<int>>("removedDaysAgo");
    // By days alone, the backups of 3 and 10 days ago go and that of 1 day ago stays.
    QTest::newRow("--keep-days 2") << QStringList{"--keep-days", "2"} << QList<int>{10, 3};
    // A backup stays when either rule keeps it. The three newest are the new one and those of 1
    // and 3 days ago, so the count saves the one of 3 days ago; the one of 10 days ago is outside
    // both rules.
    QTest::newRow("--keep 3 --keep-days 2")
        << QStringList{"--keep", "3", "--keep-days", "2"} << QList<int>{10};
}

// Backups of the pattern made 1, 3 and 10 days ago: those neither rule
// keeps are removed once the new backup is there.
void TestMonitoring::keepDays() {
    QFETCH(QStringList, options);
    QFETCH(QList<int>, removedDaysAgo);
    const QString backups = freshFolder(QStringLiteral("keep-days"));
    // Read once, so that made() gives the same name for the same age each time it is called below.
    const QDateTime now = QDateTime::currentDateTime();
    // The name a backup of this database would have had that many days ago under the pattern
    // {database}_{date}. The files are all written now, so their age can be told from the name but
    // not from the time of the file.
    const auto made = [&](int daysAgo) {
        return backups + QStringLiteral("/history_other_") +
               now.addDays(-daysAgo).toString(QStringLiteral("yyyy-MM-dd_HHmmss")) +
               QStringLiteral(".gbz");
    };
    for (const int daysAgo : {1, 3, 10})
        QVERIFY(writeFile(made(daysAgo), "an old backup"));
    CliRun run(QStringList{"backup", "--database", otherDb, "--output",
                           backups + "/{database}_{date}.gbz", "--json"} +
                   options,
               environment());
    QVERIFY2(run.finish() && run.status() == 0, qPrintable(run.report()));
    // The new backup and the one of 1 day ago stay in both rows; the loop adds the others that the
    // row does not list as removed.
    QStringList expected{QFileInfo(made(1)).fileName(),
                         QFileInfo(run.json()["file"].toString()).fileName()};
    for (const int daysAgo : {3, 10}) {
        const bool removed = removedDaysAgo.contains(daysAgo);
        // Compared both ways: a removal must be told, and a backup that stays must not be
        // announced as removed.
        QCOMPARE(run.out().contains("Ancienne sauvegarde supprimée : " + made(daysAgo)), removed);
        if (!removed)
            expected << QFileInfo(made(daysAgo)).fileName();
    }
    // The names were added by age, and the comparison of the lists takes their order into account.
    expected.sort();
    QCOMPARE(entries(backups), expected);
}

// A level 0, then its level 1 after a few rows changed, as the nightly
// --incremental makes them: the history says their kind and level and the
// sizes the backup made; the level 1, far smaller, is no shrunk backup to
// status, and the metrics' size stays the level 0's.
void TestMonitoring::incrementalChain() {
    // A state folder of its own: the history then holds these two records and nothing else, which
    // the counts and the first entry of the JSON rely on.
    const QString state = freshFolder(QStringLiteral("chain-state"));
    const QString backups = freshFolder(QStringLiteral("chain-backups"));
    const QString metrics = freshFolder(QStringLiteral("chain-metrics"));
    const QString database = ServerFixture::freshPath(QStringLiteral("history_chain.fdb"));
    // Many rows, of which 30 in 3000 change later, so that the level 1 comes out far smaller than
    // the level 0.
    ServerFixture::createDatabase(database, 3000);
    QStringList files;
    // Both rounds run the same command line, with no level given: --incremental has to choose 0
    // first and 1 second, which the records confirm further down.
    for (int level = 0; level < 2; ++level) {
        if (level > 0)
            ServerFixture::isql(database, QStringLiteral("UPDATE CLIENTS SET AMOUNT = AMOUNT + 1 "
                                                         "WHERE ID BETWEEN 1 AND 30; COMMIT;"));
        // The date in the file name goes down to the second; two backups within one second would
        // claim the same name.
        waitForTheNextSecond();
        CliRun run({"backup", "--database", database, "--output",
                    backups + "/{database}_{date}.nbz", "--incremental", "--json", "--metrics-dir",
                    metrics},
                   environmentIn(state));
        QVERIFY2(run.finish() && run.status() == 0, qPrintable(run.report()));
        files << run.json()["file"].toString();
    }
    // The test means something only if the second file is less than half the first: with 1000
    // bytes then 499 it goes on, with 500 it stops here.
    const qint64 full = QFileInfo(files[0]).size();
    const qint64 changes = QFileInfo(files[1]).size();
    // What the size rule used to take for lost data.
    QVERIFY2(changes * 2 < full, qPrintable(QStringLiteral("%1 then %2").arg(full).arg(changes)));

    const QStringList arguments{"status", "--database", "history_chain.fdb"};
    CliRun line(arguments, environmentIn(state));
    CliRun json(arguments + QStringList{"--json"}, environmentIn(state));
    QVERIFY(line.finish() && json.finish());
    QCOMPARE(line.status(), 0);
    QVERIFY2(line.out().startsWith("SAVERESTORE OK - history_chain.fdb: last good backup 0 min "
                                   "ago, ") &&
                 !line.out().contains("since the previous"),
             qPrintable(line.report()));
    // An entry that is missing turns into an empty object rather than a crash, and the comparisons
    // below then fail.
    const QJsonObject lastSuccess =
        json.json()["databases"].toArray().at(0).toObject()["last_success"].toObject();
    QCOMPARE(lastSuccess["kind"], QJsonValue("nbz"));
    QCOMPARE(lastSuccess["level"], QJsonValue(1));
    // The sizes given with a level 1 leave out the level 0, so there is no larger size to measure
    // it against.
    QCOMPARE(json.json()["databases"].toArray().at(0).toObject()["sizes"].toArray(),
             QJsonArray{changes});

    const std::vector<HistoryRecord> records = historyIn(state);
    QCOMPARE(records.size(), std::size_t(2));
    for (int level = 0; level < 2; ++level) {
        QCOMPARE(records[level].file, files[level]);
        QCOMPARE(records[level].kind, QStringLiteral("nbz"));
        QCOMPARE(records[level].level, level);
        QCOMPARE(records[level].bytes, QFileInfo(files[level]).size());
        // Neither run asked for --verify.
        QVERIFY(!records[level].verified);
    }

    // The line as it stands in the file, with the size of the level 0 although the level 1 ran
    // last.
    const QString series = QStringLiteral("saverestore_last_size_bytes{server=\"localhost\","
                                          "database=\"%1\"} %2")
                               .arg(database)
                               .arg(full);
    const QString prom = QString::fromUtf8(contentOf(metrics + "/saverestore.prom"));
    // Looks for a whole line: a size that merely begins with the same digits does not match.
    QVERIFY2(prom.split('\n').contains(series), qPrintable(series + "\n\n" + prom));
}

// A pipe under the history's name: status answers UNKNOWN at once and says
// why; a backup is done all the same and says why its record is missing.
void TestMonitoring::historyIsAPipe() {
    const QString state = freshFolder(QStringLiteral("pipe-state"));
    // mkfifo makes no parent folders, so the program's own folder must be there first.
    QVERIFY(QDir().mkpath(state + "/saverestore"));
    const QString path = state + "/saverestore/history.jsonl";
    // Opening a pipe for reading normally waits until somebody opens it for writing, and the other
    // way round. Nobody holds the other end here, so a program that opened it like a plain file
    // would hang.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    CliRun status({"status"}, environmentIn(state));
    // A short limit of its own, so that a hang shows as a failure of this check.
    QVERIFY2(status.finish(15000), "status still waiting after 15 s");
    QCOMPARE(status.status(), 3);
    QCOMPARE(status.out(), "SAVERESTORE UNKNOWN - history " + path + ": Not a regular file\n");

    const QString backups = freshFolder(QStringLiteral("pipe-backups"));
    CliRun backup({"backup", "--database", otherDb, "--output", backups + "/other.gbz"},
                  environmentIn(state));
    QVERIFY2(backup.finish(), qPrintable(backup.report()));
    QCOMPARE(backup.status(), 0);
    QVERIFY2(backup.err().contains("L'historique " + path +
                                   " n'a pas pu être écrit : Not a regular file"),
             qPrintable(backup.report()));
}

// The same unknown option stands under status and under backup, to show that the exit status
// depends on the command: 3 for status, 2 elsewhere. The word "stat" is no command, so it gets 2
// as well.
void TestMonitoring::statusUsage_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitStatus");
    QTest::newRow("unknown option") << QStringList{"status", "--verbose"} << 3;
    QTest::newRow("age of 0") << QStringList{"status", "--max-age", "0"} << 3;
    QTest::newRow("no value") << QStringList{"status", "--database"} << 3;
    QTest::newRow("a word") << QStringList{"status", "stock.fdb"} << 3;
    QTest::newRow("backup's option, with --json")
        << QStringList{"status", "--json", "--output", "x.gbz"} << 3;
    QTest::newRow("backup keeps its status") << QStringList{"backup", "--verbose"} << 2;
    QTest::newRow("unknown command") << QStringList{"stat"} << 2;
}

// A status that cannot run as written is UNKNOWN to a monitor, never
// CRITICAL; the other commands keep their exit status.
void TestMonitoring::statusUsage() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitStatus);
    CliRun run(arguments, environment());
    QVERIFY(run.finish());
    QCOMPARE(run.status(), exitStatus);
    // The errors must end with the pointer to the help, whatever was said before it.
    QVERIFY2(run.err().endsWith("Aide : saverestore --help\n"), qPrintable(run.report()));
    // Matches the option as a whole word of the list; even a refused command line then owes its
    // reader a JSON summary.
    if (arguments.contains("--json"))
        QCOMPARE(run.json()["outcome"].toString(), QStringLiteral("usage"));
}

// A database of the second server backed up, and a database of the same
// file name on this one that fails: named as the line names it, or by any
// name of its server with its path, each is its server's only; by its file
// name alone, both.
void TestMonitoring::databaseOnItsServer() {
    const TestServer remote = RemoteServer::server();
    const QString reason = ServerFixture::unavailableReason(remote);
    QVERIFY2(reason.isEmpty(), qPrintable(reason));
    const QString state = freshFolder(QStringLiteral("servers-state"));
    const QString backups = freshFolder(QStringLiteral("servers-backups"));
    // The same file name is used on both servers, so that the name alone cannot tell the two
    // databases apart.
    const QString remoteDb = ServerFixture::freshPath(QStringLiteral("history_remote.fdb"), remote);
    ServerFixture::createDatabase(remoteDb, 50, remote);
    QProcessEnvironment remoteLogin = environmentIn(state);
    // The default environment carries the login of the first server; the second has its own user
    // and password.
    remoteLogin.insert(QStringLiteral("ISC_USER"), remote.user);
    remoteLogin.insert(QStringLiteral("ISC_PASSWORD"), remote.password);
    CliRun good({"backup", "--server", remote.server, "--database", remoteDb, "--output",
                 backups + "/remote.gbz"},
                remoteLogin);
    QVERIFY2(good.finish() && good.status() == 0, qPrintable(good.report()));
    // A path for which no database is created, so the backup fails with 1.
    const QString missing = ServerFixture::freshPath(QStringLiteral("history_remote.fdb"));
    CliRun failed({"backup", "--database", missing, "--output", backups + "/local.gbz"},
                  environmentIn(state));
    QVERIFY2(failed.finish() && failed.status() == 1, qPrintable(failed.report()));
    const std::vector<HistoryRecord> records = historyIn(state);
    QCOMPARE(records.size(), std::size_t(2));
    // As the line names it: "localhost/3051:history_remote.fdb".
    const QString remoteName = records[0].server + QStringLiteral(":history_remote.fdb");
    // The cases below make sense only if the history tells the two servers apart.
    QVERIFY(records[0].server != records[1].server);

    const QString remoteLine = "SAVERESTORE OK - " + remoteName + ": last good backup 0 min ago, ";
    const QString localLine =
        "SAVERESTORE CRITICAL - history_remote.fdb: last backup failed 0 min ago: ";
    // `both` says whether the line also names the second server's database after a semicolon. The
    // bare file name, in the last row, matches both: the line opens with the failed one, the exit
    // status is 2, and the good one follows.
    const struct {
        QString database;
        int exitStatus;
        QString start;
        bool both;
    } cases[] = {
        {remoteName, 0, remoteLine, false},
        {remote.server + ":history_remote.fdb", 0, remoteLine, false},
        {remote.server + ':' + remoteDb, 0, remoteLine, false},
        {"localhost:history_remote.fdb", 2, localLine, false},
        {"history_remote.fdb", 2, localLine, true},
    };
    for (const auto& asked : cases) {
        CliRun status({"status", "--database", asked.database}, environmentIn(state));
        QVERIFY(status.finish());
        const QString shown = asked.database + " -> " + status.report();
        // The message carries the name asked for, as a failure in this loop would not otherwise
        // say which case it was.
        QVERIFY2(status.status() == asked.exitStatus, qPrintable(shown));
        QVERIFY2(status.out().startsWith(asked.start), qPrintable(shown));
        QVERIFY2(status.out().contains("; " + remoteName) == asked.both, qPrintable(shown));
    }
}

// A database path with a line end and a '|': the status line stays one
// line, and its performance data start nowhere.
void TestMonitoring::oddNameOnOneLine() {
    const QString state = freshFolder(QStringLiteral("odd-state"));
    const QString backups = freshFolder(QStringLiteral("odd-backups"));
    // The database is not created: the backup has to fail and leave a record under this name.
    const QString odd = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("a\nb|c.fdb"));
    CliRun failed({"backup", "--database", odd, "--output", backups + "/odd.gbz"},
                  environmentIn(state));
    QVERIFY(failed.finish());
    QVERIFY2(failed.status() != 0, qPrintable(failed.report()));
    // Asked once for the whole history and once by the odd path itself, so the name must be
    // matched as it is although it is shown altered.
    for (const QStringList& arguments :
         {QStringList{"status"}, QStringList{"status", "--database", odd}}) {
        CliRun status(arguments, environmentIn(state));
        QVERIFY(status.finish());
        QCOMPARE(status.status(), 2);
        // The line end and the '|' each become a '?': "a", line end, "b|c.fdb" is shown as
        // a?b?c.fdb.
        QVERIFY2(status.out().startsWith(
                     "SAVERESTORE CRITICAL - a?b?c.fdb: last backup failed 0 min ago: "),
                 qPrintable(status.report()));
        QCOMPARE(status.out().count('\n'), 1);
        // Monitoring plugins put their performance data after a '|', so one coming from a name
        // would turn the rest of the line into data.
        QVERIFY2(!status.out().contains('|'), qPrintable(status.report()));
    }
}

// Runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestMonitoring)
#include "tst_monitoring.moc"
