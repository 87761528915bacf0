// The command line's parts, without a server: the arguments, the --output
// pattern and its rotation, the secrets' sources, the JSON summary and the
// console's output.
#include "EnvironmentScope.h"
#include "TestFiles.h"
#include "cli/BackupPattern.h"
#include "cli/BackupRotation.h"
#include "cli/CommandLineArguments.h"
#include "cli/CommandLineLogin.h"
#include "cli/CommandLineRun.h"
#include "cli/CommandWords.h"
#include "cli/ConsoleObserver.h"
#include "cli/ExitStatus.h"
#include "cli/OperationSummary.h"
#include "cli/SecretFile.h"
#include "cli/TerminalSecret.h"
#include "cli/UsageError.h"
#include "workflow/OperationCancelled.h"
#include "workflow/storage/LocalStorage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <pty.h>
#include <sstream>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace TestFiles;

namespace {

// One line that tells every field the parse set, for the tables.
QString describe(const CommandLineArguments& a) {
    using Command = CommandLineArguments::Command;
    // Help short-circuits the line: whatever else was parsed beside it is dropped, so `--help` and
    // `backup -h` both come out as the bare word `help`.
    if (a.command == Command::Help)
        return QStringLiteral("help");
    // Command, server and database are written even when empty, which is why the row for every
    // database ends in `database=`. Undo is what remains once the other commands are ruled out.
    QStringList words{a.command == Command::Backup    ? "backup"
                      : a.command == Command::Restore ? "restore"
                      : a.command == Command::Status  ? "status"
                                                      : "undo",
                      "server=" + a.server, "database=" + a.database};
    // An empty text is left out, so a row lists only the options that were set. An option wrongly
    // stored as empty therefore looks the same as one not given.
    const auto add = [&](const char* name, const QString& value) {
        if (!value.isEmpty())
            words << QString::fromLatin1(name) + '=' + value;
    };
    add("user", a.user);
    add("password-file", a.passwordFile);
    add("output", a.output);
    // The optional numbers are tested for presence, not for value: a 0 that slipped through the
    // parse would show up as `keep=0` instead of vanishing.
    if (a.keep)
        add("keep", QString::number(*a.keep));
    if (a.keepDays)
        add("keep-days", QString::number(*a.keepDays));
    if (a.maxAgeHours)
        add("max-age", QString::number(*a.maxAgeHours));
    add("on-failure", a.onFailure);
    add("on-success", a.onSuccess);
    add("metrics-dir", a.metricsDir);
    add("input", a.input);
    add("master-code-file", a.masterCodeFile);
    // Flags come last and as bare words. The order of the words is fixed here and not by the
    // command line, so the expected texts must follow this function's order: `user` comes before
    // `output` even where `--output` was typed first.
    if (a.noIndex)
        words << QStringLiteral("no-index");
    if (a.json)
        words << QStringLiteral("json");
    if (a.force)
        words << QStringLiteral("force");
    return words.join(' ');
}

// A file descriptor pair of a pseudo-terminal, closed at the end.
struct PseudoTerminal {
    // Both stay at -1 when openpty fails, since the constructor reports nothing. A test must check
    // them before it uses the pair.
    int master = -1;
    int slave = -1;
    PseudoTerminal() { ::openpty(&master, &slave, nullptr, nullptr, nullptr); }
    // A test that closes an end early must set its field back to -1, so that this close fails
    // harmlessly instead of hitting a descriptor number given out again in the meantime.
    ~PseudoTerminal() {
        ::close(master);
        ::close(slave);
    }
    // A copy would close the same two descriptors a second time.
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    // Reads until the master reports an error or the end. On a blocking master whose slave is
    // still open the last read would wait for ever, so the caller sets O_NONBLOCK first.
    QByteArray readAll() const {
        QByteArray shown;
        char buffer[256];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, n);
        return shown;
    }
};

} // namespace

// Qt Test finds these private slots through the meta-object and runs a test once for each row of
// the slot with the same name plus `_data`. Renaming one of such a pair without the other cuts the
// test off from its rows.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void runRefusesBadUsage_data();
    void runRefusesBadUsage();
    void helpListsExitStatuses();
    void patternFile_data();
    void patternFile();
    void patternDateIn_data();
    void patternDateIn();
    void dateOnlyInTheFileName();
    void rotation_data();
    void rotation();
    void secretFile_data();
    void secretFile();
    void login_data();
    void login();
    void summaryJson();
    void commandWords_data();
    void commandWords();
    void consoleProgress_data();
    void consoleProgress();
    void consolePercent_data();
    void consolePercent();
    void terminalSecretWithoutEcho();
    void terminalSecretEndOfInput();

private:
    // Lives as long as the test object, so files of one row are still there for the next. Tests
    // either use a path of their own or remove the old file first.
    QTemporaryDir scratch;
};

// A row fills either `expected` or `error` and leaves the other empty; parse() relies on this to
// tell a row that must pass from one that must be refused.
void TestCommandLine::parse_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("error");
    const QString none;
    QTest::newRow("backup") << QStringList{"backup", "--database", "/d/stock.fdb", "--output",
                                           "/b/{database}_{date}.gbz"}
                            << "backup server=localhost database=/d/stock.fdb "
                               "output=/b/{database}_{date}.gbz"
                            << none;
    // Mixes the two spellings of a value, `--server=srv` and `--database D`. It also shows that
    // the parse accepts `--keep` with a fixed file name: the demand for {date} comes later, in the
    // run.
    QTest::newRow("backup, every option")
        << QStringList{"backup",          "--server=srv", "--database", "D",      "--output",
                       "O.gbk",           "--keep",       "7",          "--user", "SYSDBA",
                       "--password-file", "/p",           "--json"}
        << "backup server=srv database=D user=SYSDBA password-file=/p output=O.gbk keep=7 json"
        << none;
    QTest::newRow("restore without indexes")
        << QStringList{"restore",
                       "--input",
                       "x.gbz",
                       "--database",
                       "D",
                       "--no-index",
                       "--master-code-file",
                       "/c"}
        << "restore server=localhost database=D input=x.gbz master-code-file=/c no-index" << none;
    QTest::newRow("undo even of a database used since")
        << QStringList{"undo", "--server", "srv/3051", "--database", "D", "--force"}
        << "undo server=srv/3051 database=D force" << none;
    QTest::newRow("--force is undo's only")
        << QStringList{"restore", "--input", "x.gbz", "--database", "D", "--force"} << none
        << "L'option --force ne sert pas à la commande restore";
    // The commands stay one text with their quotes as typed. The parse checks that they can be
    // split, but the words themselves are not stored in their place.
    QTest::newRow("backup watched")
        << QStringList{"backup",       "--database",   "D",
                       "--output",     "O_{date}.gbz", "--keep-days",
                       "30",           "--on-failure", "mail -s 'échec' root",
                       "--on-success", "true",         "--metrics-dir=/var/lib/prometheus/n"}
        << "backup server=localhost database=D output=O_{date}.gbz keep-days=30 "
           "on-failure=mail -s 'échec' root on-success=true metrics-dir=/var/lib/prometheus/n"
        << none;
    QTest::newRow("restore and undo are watched too")
        << QStringList{"undo", "--database", "D", "--on-failure", "/bin/alert"}
        << "undo server=localhost database=D on-failure=/bin/alert" << none;
    // Without `--database` the field stays empty and the parse accepts it, whereas backup and
    // restore are refused without the options they need.
    QTest::newRow("status of every database")
        << QStringList{"status"} << "status server=localhost database=" << none;
    QTest::newRow("status of one database")
        << QStringList{"status", "--database", "stock.fdb", "--max-age", "48", "--json"}
        << "status server=localhost database=stock.fdb max-age=48 json" << none;
    QTest::newRow("status reads, it connects to nothing")
        << QStringList{"status", "--server", "srv"} << none
        << "L'option --server ne sert pas à la commande status";
    QTest::newRow("--keep-days is the backup's")
        << QStringList{"status", "--keep-days", "3"} << none
        << "L'option --keep-days ne sert pas à la commande status";
    QTest::newRow("help") << QStringList{"--help"} << "help" << none;
    // Help wins over the missing `--database` and `--output`, which would otherwise be refused.
    QTest::newRow("help of a subcommand") << QStringList{"backup", "-h"} << "help" << none;
    QTest::newRow("unknown subcommand")
        << QStringList{"sauver"} << none
        << "Commande inconnue : sauver (backup, restore, undo ou status, ou --help)";
    QTest::newRow("unknown option")
        << QStringList{"backup", "--verbose"} << none << "Option inconnue : --verbose";
    // The refusal names the option but not the word after it, so the password does not end up in
    // the message.
    QTest::newRow("password as an argument")
        << QStringList{"backup", "--database", "D", "--output", "O.gbz", "--password", "secret"}
        << none << "Option inconnue : --password";
    // `--input` and `--database` are missing here too, yet the message is about `--keep`: a
    // misplaced option is reported before a missing one.
    QTest::newRow("option of the other subcommand")
        << QStringList{"restore", "--keep", "3"} << none
        << "L'option --keep ne sert pas à la commande restore";
    QTest::newRow("value missing at the end")
        << QStringList{"backup", "--database", "D", "--output"} << none
        << "L'option --output attend une valeur";
    // `--output` is not swallowed as the name of a database. Taken as a value, it would leave
    // `O.gbz` as a stray argument and give a misleading message.
    QTest::newRow("value missing before an option")
        << QStringList{"backup", "--database", "--output", "O.gbz"} << none
        << "L'option --database attend une valeur";
    // The `=` form with nothing behind it counts as a missing value, not as an empty database
    // name.
    QTest::newRow("empty value") << QStringList{"backup", "--database="} << none
                                 << "L'option --database attend une valeur";
    QTest::newRow("value given to a flag")
        << QStringList{"backup", "--json=yes"} << none << "L'option --json ne prend pas de valeur";
    QTest::newRow("option twice") << QStringList{"backup", "--database", "D", "--database", "E"}
                                  << none << "L'option --database est donnée deux fois";
    QTest::newRow("stray argument")
        << QStringList{"backup", "stock.fdb"} << none << "Argument inattendu : stock.fdb";
    QTest::newRow("database missing") << QStringList{"backup", "--output", "O.gbz"} << none
                                      << "La commande backup demande --database";
    QTest::newRow("input missing") << QStringList{"restore", "--database", "D"} << none
                                   << "La commande restore demande --input";
    QTest::newRow("master code file without --no-index")
        << QStringList{"restore", "--input", "x.gbz", "--database", "D", "--master-code-file", "/c"}
        << none << "--master-code-file ne sert qu'avec --no-index";
    // `+3` and ` 3` are texts that a lenient number conversion could accept, so they pin down that
    // digits alone are allowed. `-2` must reach the number check and not be mistaken for an
    // option. The value is part of the row's name, which keeps the names distinct.
    for (const char* keep : {"0", "-2", "3x", "+3", " 3", "trois"})
        QTest::addRow("--keep %s", keep)
            << QStringList{"backup", "--database", "D", "--output", "O_{date}.gbz", "--keep", keep}
            << none
            << QStringLiteral("--keep attend un nombre entier d'au moins 1, pas \"%1\"")
                   .arg(QLatin1String(keep));
    QTest::newRow("--keep-days 0")
        << QStringList{"backup", "--database", "D", "--output", "O_{date}.gbz", "--keep-days", "0"}
        << none << "--keep-days attend un nombre entier d'au moins 1, pas \"0\"";
    // The quoting is checked while parsing, before the missing `--database` is noticed. A command
    // that could not be run at the end is thus refused before any work starts.
    QTest::newRow("command with a quote left open")
        << QStringList{"backup", "--on-failure", "mail -s 'échec root"} << none
        << "--on-failure : une apostrophe ou un guillemet n'est pas fermé, ou la commande finit "
           "par une barre oblique inverse : mail -s 'échec root";
    // Two blanks are not an empty value, so they get past the check for a missing one and are
    // refused only because they split into no words.
    QTest::newRow("command without words") << QStringList{"restore", "--on-success", "  "} << none
                                           << "--on-success attend une commande";
    QTest::newRow("--max-age 1.5") << QStringList{"status", "--max-age", "1.5"} << none
                                   << "--max-age attend un nombre entier d'au moins 1, pas \"1.5\"";
}

void TestCommandLine::parse() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QFETCH(QString, error);
    // Both wrong outcomes fail: a line accepted against expectation is shown with all its fields,
    // and one refused against expectation has its message compared with an empty text. Only
    // UsageError is caught; another exception is left to fail the test.
    try {
        const CommandLineArguments parsed = CommandLineArguments::parse(arguments);
        QVERIFY2(error.isEmpty(), qPrintable("accepted: " + describe(parsed)));
        QCOMPARE(describe(parsed), expected);
    } catch (const UsageError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), error);
    }
}

// The messages are beginnings only: the run adds more text behind them, such as the list of
// commands after an unknown one.
void TestCommandLine::runRefusesBadUsage_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown subcommand") << QStringList{"list"} << "Commande inconnue : list";
    // These options parse well and are refused by the run. With a fixed name each backup would
    // have the same path, so there would be no older ones to tell apart by date.
    QTest::newRow("--keep without {date}")
        << QStringList{"backup", "--database", "D", "--output", "/tmp/fixed.gbz", "--keep", "2"}
        << "--keep demande un motif qui contient {date} dans --output";
    QTest::newRow("--keep-days without {date}")
        << QStringList{"backup",         "--database",  "D", "--output",
                       "/tmp/fixed.gbz", "--keep-days", "2"}
        << "--keep-days demande un motif qui contient {date} dans --output";
    QTest::newRow("{date} in the folder")
        << QStringList{"backup", "--database", "D", "--output", "/b/{date}/x.gbz"}
        << "{date} ne peut figurer que dans le nom du fichier, pas dans son dossier : "
           "/b/{date}/x.gbz";
}

// Nothing runs, and the text says where to look.
void TestCommandLine::runRefusesBadUsage() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // Two separate streams let the test see where a text went: the refusal belongs in `err`, and
    // `out` must stay empty so that a reader of the results gets no error text.
    std::ostringstream out;
    std::ostringstream err;
    CommandLineRun run(out, err, false);
    QCOMPARE(run.run(arguments), ExitStatus::badUsage);
    const QString errors = QString::fromStdString(err.str());
    QVERIFY2(errors.startsWith(message), qPrintable(errors));
    QVERIFY(errors.endsWith(QStringLiteral("Aide : saverestore --help\n")));
    QCOMPARE(out.str(), std::string());
}

// Help that was asked for is a result, so it goes to `out` with the status `done`, and `err` stays
// empty. After bad usage it is the other way round.
void TestCommandLine::helpListsExitStatuses() {
    std::ostringstream out;
    std::ostringstream err;
    CommandLineRun run(out, err, false);
    QCOMPARE(run.run({QStringLiteral("--help")}), ExitStatus::done);
    const QString help = QString::fromStdString(out.str());
    // The leading blanks and the gap after the digit are part of the text sought, so a change in
    // the help's layout fails here as well as a change of words.
    for (const char* line :
         {"  0  terminé", "  1  l'opération a échoué ou a été annulée", "  2  commande mal formée",
          "  3  sauvegarde écrite dont la vérification (--verify) a échoué"})
        QVERIFY2(help.contains(QString::fromUtf8(line)), line);
    for (const char* option : {"--password-file", "--keep-days", "--on-failure", "--on-success",
                               "--metrics-dir", "saverestore status", "--max-age"})
        QVERIFY2(help.contains(QString::fromUtf8(option)), option);
    QCOMPARE(err.str(), std::string());
}

// An empty `file` stands for a pattern that must be refused.
void TestCommandLine::patternFile_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("file");
    QTest::newRow("plain file") << "/b/stock.gbz"
                                << "/d/stock.fdb"
                                << "/b/stock.gbz";
    QTest::newRow("both fields") << "/b/{database}_{date}.gbz"
                                 << "/d/stock.fdb"
                                 << "/b/stock_2024-03-05_070809.gbz";
    // {database} may stand in the folder, unlike {date}. Only the last extension is taken off the
    // database's name: `stock.v2.fdb` gives `stock.v2`.
    QTest::newRow("database in the folder") << "/b/{database}/{date}.gbk"
                                            << "/d/stock.v2.fdb"
                                            << "/b/stock.v2/2024-03-05_070809.gbk";
    // The backslash separates folders too, on whatever system the test runs, and the name keeps
    // its case: `C:\Data\Stock.FDB` gives `Stock`.
    QTest::newRow("Windows path") << "{database}-{date}.gbz"
                                  << "C:\\Data\\Stock.FDB"
                                  << "Stock-2024-03-05_070809.gbz";
    // An alias has neither folder nor extension, so it serves whole as the name.
    QTest::newRow("alias") << "/b/{database}.gbz"
                           << "employee"
                           << "/b/employee.gbz";
    // The second {date} is in the file name, but the first is in the folder, and that one is
    // enough for a refusal.
    QTest::newRow("date twice") << "/b/{date}/../{date}.gbz"
                                << "x"
                                << "";
}

void TestCommandLine::patternFile() {
    QFETCH(QString, pattern);
    QFETCH(QString, database);
    QFETCH(QString, file);
    // Month, day, hour, minute and second all have one digit, so the expected `2024-03-05_070809`
    // proves that each is padded with a zero. Without the padding the names would neither sort by
    // date nor be read back by dateIn.
    const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9));
    try {
        QCOMPARE(BackupPattern(pattern, database).fileFor(when), file);
    } catch (const UsageError&) {
        // A refusal passes only for a row with an empty `file`. Conversely, a path returned for
        // such a row already fails the comparison above.
        QVERIFY2(file.isEmpty(), "refused");
    }
}

// dateIn goes the other way from fileFor: it gives a date only for a name this pattern could have
// made for this database. The rotation rests on it, so a name accepted too easily here would be a
// file deleted there.
void TestCommandLine::patternDateIn_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("date");
    const QString none;
    const QString p = QStringLiteral("/b/{database}_{date}.gbz");
    QTest::newRow("made by it") << p << "stock_2024-03-05_070809.gbz"
                                << "2024-03-05T07:08:09";
    QTest::newRow("other database") << p << "stick_2024-03-05_070809.gbz" << none;
    QTest::newRow("other kind") << p << "stock_2024-03-05_070809.gbk" << none;
    QTest::newRow("more after") << p << "stock_2024-03-05_070809.gbz.old" << none;
    QTest::newRow("date without time") << p << "stock_2024-03-05.gbz" << none;
    // The date part is 17 characters long, just like `2024-03-05_070809`, so a check of the length
    // alone would let it through.
    QTest::newRow("date of another form") << p << "stock_2024-3-5_070809__.gbz" << none;
    // The `O` in `07O809` is the letter, not a zero.
    QTest::newRow("letters for digits") << p << "stock_2024-03-05_07O809.gbz" << none;
    // The digits are all in place but there is no month 13: the form alone is not enough, the date
    // must exist in the calendar.
    QTest::newRow("no such month") << p << "stock_2024-13-05_070809.gbz" << none;
    // `+024` has the four characters of a year and could convert to the number 24, so each place
    // must be checked for a digit.
    QTest::newRow("sign in the year") << p << "stock_+024-03-05_070809.gbz" << none;
    // The name is exactly the pattern's, yet without {date} there is no date to find. Such a file
    // is never a candidate for the rotation.
    QTest::newRow("fixed name") << "/b/stock.gbz"
                                << "stock.gbz" << none;
    const QString twice = QStringLiteral("{date}_{database}_{date}.gbk");
    QTest::newRow("twice, the same date")
        << twice << "2024-03-05_070809_stock_2024-03-05_070809.gbk"
        << "2024-03-05T07:08:09";
    // The dates differ by one second, 09 against 10. No single moment makes this name, so the
    // pattern cannot have written it.
    QTest::newRow("twice, two dates")
        << twice << "2024-03-05_070809_stock_2024-03-05_070810.gbk" << none;
}

void TestCommandLine::patternDateIn() {
    QFETCH(QString, pattern);
    QFETCH(QString, fileName);
    QFETCH(QString, date);
    const auto found = BackupPattern(pattern, QStringLiteral("/d/stock.fdb")).dateIn(fileName);
    // No date found becomes an empty text, which matches the rows that expect none.
    QCOMPARE(found ? found->toString(Qt::ISODate) : QString(), date);
}

// The constructor itself refuses, before a file name is ever asked for.
void TestCommandLine::dateOnlyInTheFileName() {
    QVERIFY_THROWS_EXCEPTION(UsageError,
                             BackupPattern(QStringLiteral("/b/{date}/x.gbz"), QStringLiteral("d")));
}

// A 0 in `keep` or `keepDays` means that the rule is not given. `removed` runs from the oldest to
// the newest, and that order counts, because rotation() compares it with the returned list as it
// stands.
void TestCommandLine::rotation_data() {
    QTest::addColumn<int>("keep");
    QTest::addColumn<int>("keepDays");
    QTest::addColumn<QStringList>("removed");
    QTest::newRow("keep 1") << 1 << 0
                            << QStringList{"s_2023-12-31_235959.gbz", "s_2024-01-01_000000.gbz",
                                           "s_2024-06-01_120000.gbz"};
    // The backup just written takes one of the three places, the two newest of the others take the
    // rest, and only the one of 2023 goes. With four files in all, keeping 4 or 9 removes nothing.
    QTest::newRow("keep 3") << 3 << 0 << QStringList{"s_2023-12-31_235959.gbz"};
    QTest::newRow("keep as many as there are") << 4 << 0 << QStringList();
    QTest::newRow("keep more") << 9 << 0 << QStringList();
    // Now is 2024-06-10 12:00.
    QTest::newRow("keep 10 days") << 0 << 10
                                  << QStringList{"s_2023-12-31_235959.gbz",
                                                 "s_2024-01-01_000000.gbz"};
    // The limit is 2024-06-09 12:00 and all three are older. So is the one just written by its
    // name, dated 2001, but it is spared regardless.
    QTest::newRow("keep 1 day: the one just written alone")
        << 0 << 1
        << QStringList{"s_2023-12-31_235959.gbz", "s_2024-01-01_000000.gbz",
                       "s_2024-06-01_120000.gbz"};
    // 161 days before now is 2024-01-01 12:00, so the backup of that day's midnight is half a day
    // too old. One day more moves the limit to 2023-12-31 12:00, and the backup of 23:59:59 that
    // evening is still young enough.
    QTest::newRow("keep 161 days")
        << 0 << 161 << QStringList{"s_2023-12-31_235959.gbz", "s_2024-01-01_000000.gbz"};
    QTest::newRow("keep 162 days") << 0 << 162 << QStringList();
    // By age alone all three would go. The count of 3 saves those of June and January beside the
    // one just written, leaving one to remove.
    QTest::newRow("either rule keeps: the newest")
        << 3 << 1 << QStringList{"s_2023-12-31_235959.gbz"};
    // By count alone only the one just written would stay. The one of June is 9 days old, within
    // the 10 allowed, and is saved by its age.
    QTest::newRow("either rule keeps: the young")
        << 1 << 10 << QStringList{"s_2023-12-31_235959.gbz", "s_2024-01-01_000000.gbz"};
}

// Among the pattern's own files, those neither rule keeps go; the one just
// written stays even when its name says it is the oldest; nothing else is
// touched.
void TestCommandLine::rotation() {
    QFETCH(int, keep);
    QFETCH(int, keepDays);
    QFETCH(QStringList, removed);
    // Each row works in a folder named after it, so what one row removed or left cannot change the
    // count in the next.
    const QString folder = scratch.filePath(QStringLiteral("rotation/") + QTest::currentDataTag());
    QVERIFY(freshSharedFolder(folder));
    const QStringList made{"s_2023-12-31_235959.gbz", "s_2024-01-01_000000.gbz",
                           "s_2024-06-01_120000.gbz"};
    // The oldest date of the four regular backups: if the rotation went by the names alone, this
    // one would be the first to go.
    const QString written = QStringLiteral("s_2001-01-01_000000.gbz");
    // Each name misses the pattern in its own way: no time, another extension, something after the
    // extension, another database, no likeness at all, and a 30 February that has the right form
    // but does not exist.
    const QStringList others{"s_2024-01-01.gbz",
                             "s_2024-01-01_000000.gbk",
                             "s_2024-01-01_000000.gbz~",
                             "t_2020-01-01_000000.gbz",
                             "notes.txt",
                             "s_2024-02-30_000000.gbz"};
    for (const QString& name : made + others + QStringList{written})
        QVERIFY(writeFile(folder + '/' + name, name.toUtf8()));
    // A folder and a link of the pattern's form are not backups it made.
    QVERIFY(QDir(folder).mkdir(QStringLiteral("s_2000-01-01_000000.gbz")));
    // The link and the folder carry dates older than every backup, so if they were counted they
    // would be among the first to go. The link's target exists, so it looks like a regular file to
    // a check that follows links.
    QVERIFY(QFile::link(folder + "/notes.txt", folder + "/s_1999-01-01_000000.gbz"));

    const BackupPattern pattern(folder + QStringLiteral("/{database}_{date}.gbz"),
                                QStringLiteral("/d/s.fdb"));
    QStringList expected;
    for (const QString& name : removed)
        expected << folder + '/' + name;
    // An absent rule must be nullopt and not 0, since a count of 0 would be a rule of its own. The
    // fixed `now` makes the ages the same whenever the test runs.
    const BackupRotation::Retention retention{
        .newest = keep > 0 ? std::optional(keep) : std::nullopt,
        .days = keepDays > 0 ? std::optional(keepDays) : std::nullopt,
        .now = QDateTime(QDate(2024, 6, 10), QTime(12, 0))};
    // The path just written is passed beside the pattern because its name cannot tell it apart.
    // The result lists the full paths of the files removed.
    QCOMPARE(BackupRotation::remove(LocalStorage(), pattern, retention, folder + '/' + written),
             expected);

    // The whole folder is compared, so a file deleted without being reported is noticed as well as
    // one reported but still there.
    QStringList left =
        made + others + QStringList{written, "s_2000-01-01_000000.gbz", "s_1999-01-01_000000.gbz"};
    for (const QString& name : removed)
        left.removeOne(name);
    // Lists are compared in order, so the names must be sorted to match those read from the
    // folder.
    left.sort();
    QCOMPARE(entries(folder), left);
}

// The modes are octal. `error` is a piece of the message, not the whole, because the path stands
// in the middle of it.
void TestCommandLine::secretFile_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("error");
    const QString none;
    // Only the first line is the secret; what follows it is ignored.
    QTest::newRow("owner only") << 0600 << QByteArray("s3cret\nnext line\n") << "s3cret" << none;
    // 0400 is accepted as well as 0600: what matters is that nobody but the owner may read, not
    // one exact mode.
    QTest::newRow("read only, no line end") << 0400 << QByteArray("s3cret") << "s3cret" << none;
    QTest::newRow("Windows line end") << 0600 << QByteArray("s3cret\r\n") << "s3cret" << none;
    // Blanks may belong to a password, so only the line end is taken off.
    QTest::newRow("spaces kept") << 0600 << QByteArray(" s 3 \n") << " s 3 " << none;
    QTest::newRow("group may read")
        << 0640 << QByteArray("s3cret\n") << none
        << " est lisible par d'autres que son propriétaire : chmod 600 ";
    // The group has no access here but the others do, so a check of the group's bits alone would
    // miss it.
    QTest::newRow("others may read") << 0604 << QByteArray("s3cret\n") << none
                                     << " est lisible par d'autres que son propriétaire";
    // The secret on the second line is not searched for: an empty first line is an empty secret
    // and is refused.
    QTest::newRow("empty first line") << 0600 << QByteArray("\ns3cret\n") << none << " est vide";
}

void TestCommandLine::secretFile() {
    QFETCH(int, mode);
    QFETCH(QByteArray, content);
    QFETCH(QString, secret);
    QFETCH(QString, error);
    const QString path = scratch.filePath(QStringLiteral("secret"));
    // The row before may have left the file at 0400, and an ordinary user could not open that for
    // writing. Removing it first needs only the folder's permission.
    QFile::remove(path);
    QVERIFY(writeFile(path, content));
    // The mode is set after the writing, since a 0400 file could not be filled, and with chmod
    // because the umask does not alter what it sets.
    QVERIFY(::chmod(path.toLocal8Bit().constData(), static_cast<mode_t>(mode)) == 0);
    try {
        QCOMPARE(QString::fromStdString(SecretFile::read(path, "mot de passe")), secret);
        QVERIFY(error.isEmpty());
    } catch (const UsageError& e) {
        const QString text = QString::fromUtf8(e.what());
        QVERIFY2(text.startsWith("Le fichier du mot de passe " + path), qPrintable(text));
        QVERIFY2(!error.isEmpty() && text.contains(error), qPrintable(text));
        // Every refused row has `s3cret` in its file, so this proves that the message does not
        // quote the content.
        QVERIFY(!text.contains(QStringLiteral("s3cret")));
    }
}

// `expected` holds either the user and the password joined by a blank or the message of the
// refusal; login() compares the same column in both outcomes.
void TestCommandLine::login_data() {
    QTest::addColumn<QString>("userOption");
    QTest::addColumn<QString>("iscUser");
    QTest::addColumn<QString>("iscPassword");
    QTest::addColumn<bool>("passwordFile");
    QTest::addColumn<QString>("expected");
    const QString unset = EnvironmentScope::Unset;
    QTest::newRow("both from the environment") << ""
                                               << "ENVUSER"
                                               << "envpass" << false << "ENVUSER envpass";
    QTest::newRow("option over ISC_USER") << "OPTUSER"
                                          << "ENVUSER"
                                          << "envpass" << false << "OPTUSER envpass";
    QTest::newRow("file over ISC_PASSWORD") << ""
                                            << "ENVUSER"
                                            << "envpass" << true << "ENVUSER filepass";
    QTest::newRow("no user") << "" << unset << "envpass" << false
                             << "Aucun utilisateur : donnez --user ou la variable ISC_USER";
    QTest::newRow("no password") << ""
                                 << "ENVUSER" << unset << false
                                 << "Aucun mot de passe : donnez --password-file ou la variable "
                                    "ISC_PASSWORD";
    // A variable set to an empty text gives the same refusal as one not set at all, so no login is
    // tried with an empty password.
    QTest::newRow("empty password") << ""
                                    << "ENVUSER"
                                    << "" << false
                                    << "Aucun mot de passe : donnez --password-file ou la "
                                       "variable ISC_PASSWORD";
}

void TestCommandLine::login() {
    QFETCH(QString, userOption);
    QFETCH(QString, iscUser);
    QFETCH(QString, iscPassword);
    QFETCH(bool, passwordFile);
    QFETCH(QString, expected);
    EnvironmentScope environment;
    // Both variables are given for each row, so an ISC_USER or ISC_PASSWORD in the environment of
    // whoever runs the tests cannot decide the result.
    environment.set("ISC_USER", iscUser);
    environment.set("ISC_PASSWORD", iscPassword);
    // Filled by hand and not by the parse, so the command and its required options play no part.
    CommandLineArguments arguments;
    arguments.server = QStringLiteral("srv");
    arguments.user = userOption;
    if (passwordFile) {
        arguments.passwordFile = scratch.filePath(QStringLiteral("login-password"));
        QVERIFY(writeFile(arguments.passwordFile, "filepass\n"));
        // Under a common umask the new file would be readable by others, and secretFile() shows
        // that such a file is refused.
        QVERIFY(QFile::setPermissions(arguments.passwordFile,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    try {
        const ServiceLogin login = CommandLineLogin::from(arguments);
        QCOMPARE(login.server, std::string("srv"));
        QCOMPARE(QString::fromStdString(login.user + ' ' + login.password), expected);
    } catch (const UsageError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), expected);
    }
}

void TestCommandLine::summaryJson() {
    OperationSummary summary;
    summary.operation = QStringLiteral("backup");
    summary.database = QStringLiteral("/d/stock.fdb");
    // The quotation marks must be escaped and the accents encoded for the name to come back
    // unchanged from the parser.
    summary.file = QStringLiteral("/b/stock \"été\".gbz");
    // More than 32 bits can hold (4,294,967,295 at most), so a size cut down on its way into the
    // JSON would not compare equal.
    summary.bytes = 5'000'000'000;
    summary.seconds = 12.5;
    summary.outcome = QStringLiteral("done");
    summary.message = QStringLiteral("sauvegarde terminée");
    const QByteArray json = summary.toJson();
    // The whole summary is one line, so a script that reads line by line gets it in one piece.
    QVERIFY(!json.contains('\n'));
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(json, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // QJsonObject gives its keys in alphabetical order, whatever order they were written in.
    // `verified` is there although the test never set it.
    QCOMPARE(object.keys(), (QStringList{"bytes", "database", "file", "message", "operation",
                                         "outcome", "seconds", "verified"}));
    QCOMPARE(object["file"].toString(), summary.file);
    QCOMPARE(object["bytes"].toInteger(), summary.bytes);
    QCOMPARE(object["seconds"].toDouble(), 12.5);
    // Compared as a JSON value and not through toBool(), which would also give false for a missing
    // key or another type.
    QCOMPARE(object["verified"], QJsonValue(false));
    QCOMPARE(object["message"].toString(), summary.message);
}

// When `complete` is false the words are not compared, so those rows leave them empty.
void TestCommandLine::commandWords_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<bool>("complete");
    QTest::newRow("blanks") << " mail\t-s  x \n" << QStringList{"mail", "-s", "x"} << true;
    // Between single quotes the double quotes, the backslash and `$` are ordinary characters.
    QTest::newRow("single quotes keep all")
        << R"(a 'b "c" \d $HOME' e)" << QStringList{"a", R"(b "c" \d $HOME)", "e"} << true;
    // Between double quotes the backslash is dropped before a quotation mark, another backslash
    // and `$`, but stays before `n`. The literal is raw, so `\n` here is two characters and not a
    // line end.
    QTest::newRow("double quotes")
        << R"("a \"b\" \\ \$X \n" c)" << QStringList{R"(a "b" \ $X \n)", "c"} << true;
    QTest::newRow("backslash outside") << R"(a\ b \'c)" << QStringList{"a b", "'c"} << true;
    // Quotes do not end a word, only blanks outside them do: `x`, `y` and `z` in their quotes and
    // `w` make one word.
    QTest::newRow("glued parts") << R"(x'y'"z"w)" << QStringList{"xyzw"} << true;
    QTest::newRow("empty quotes are a word") << "a '' b" << QStringList{"a", "", "b"} << true;
    // Substitutions, `;` and `*` come out as plain text, cut only at the blanks. No shell ever
    // sees a meaning in them at this stage.
    QTest::newRow("nothing expanded")
        << "$(rm -rf /) ; `id` *" << QStringList{"$(rm", "-rf", "/)", ";", "`id`", "*"} << true;
    QTest::newRow("single quote open") << "a 'b" << QStringList() << false;
    // The backslash escapes the last quotation mark, so the opening one is never closed.
    QTest::newRow("double quote open") << R"(a "b\")" << QStringList() << false;
    // A backslash with nothing after it has no character to protect, so the command counts as
    // unfinished.
    QTest::newRow("final backslash") << "a\\" << QStringList() << false;
}

// Split as a shell would, and nothing else.
void TestCommandLine::commandWords() {
    QFETCH(QString, command);
    QFETCH(QStringList, words);
    QFETCH(bool, complete);
    const std::optional<QStringList> split = CommandWords::split(command);
    QCOMPARE(split.has_value(), complete);
    if (complete)
        QCOMPARE(*split, words);
}

void TestCommandLine::consoleProgress_data() {
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<QString>("expected");
    // The counter is drawn at every tenth line and rewrites itself after `\r`. The first log line
    // wipes it with `\r\033[K`; the second finds no counter on the screen and wipes nothing. A
    // pipe gets neither counter nor control codes.
    QTest::newRow("terminal") << true << "\rLignes : 10\rLignes : 20\r\033[Kfirst\nsecond\n";
    QTest::newRow("pipe") << false << "first\nsecond\n";
}

void TestCommandLine::consoleProgress() {
    QFETCH(bool, terminal);
    QFETCH(QString, expected);
    std::ostringstream out;
    ConsoleObserver observer(out, terminal);
    // Stops at 25, between two drawings, so the output shows 10 and 20 but no 25.
    for (int fetch = 1; fetch <= 25; ++fetch)
        observer.fetched(fetch);
    observer.logLine("first");
    observer.logLine("second");
    observer.endProgress();
    QCOMPARE(QString::fromStdString(out.str()), expected);
}

void TestCommandLine::consolePercent_data() {
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<QString>("expected");
    // Three drawings: 5 % before any line is read, the tenth line with the percentage unchanged,
    // then 42 % with 65 seconds told as `1 min 05 s`. Each ends with `\033[K` to wipe what a
    // longer text before it may have left.
    QTest::newRow("terminal") << true
                              << "\rLignes : 0   5 %\033[K"
                                 "\rLignes : 10   5 %\033[K"
                                 "\rLignes : 10   42 %   Temps restant : 1 min 05 s\033[K"
                                 "\r\033[Kdone\n";
    QTest::newRow("pipe") << false << "done\n";
}

// The percentage shows as soon as it changes, the time left with it.
void TestCommandLine::consolePercent() {
    QFETCH(bool, terminal);
    QFETCH(QString, expected);
    std::ostringstream out;
    ConsoleObserver observer(out, terminal);
    // The second number is the time left in seconds; -1 means it is not known, and then no time is
    // shown.
    observer.progressed({5, -1});
    for (int fetch = 1; fetch <= 10; ++fetch)
        observer.fetched(fetch);
    observer.progressed({42, 65});
    observer.logLine("done");
    QCOMPARE(QString::fromStdString(out.str()), expected);
}

// What the terminal shows is the prompt and the line end, never the code;
// the echo is back on afterwards.
void TestCommandLine::terminalSecretWithoutEcho() {
    PseudoTerminal pty;
    QVERIFY(pty.master >= 0 && pty.slave >= 0);
    std::string answer;
    // The code is typed once the prompt shows, as a user would: what was
    // typed before is dropped with the echo's change.
    std::thread asking(
        [&] { answer = TerminalSecret::askOn(pty.slave, "Code maître : ", "annulé"); });
    QByteArray shown;
    // The prompt may arrive in pieces, so they are gathered until its end is there. An error or
    // the end of the terminal leaves the loop too, instead of waiting for ever.
    while (!shown.contains(": ")) {
        char buffer[256];
        const ssize_t n = ::read(pty.master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        shown.append(buffer, n);
    }
    const char typed[] = "code-secret\n";
    // The result is kept and checked only after the join: a failing check returns from the test at
    // once, and destroying a thread not yet joined would end the whole program.
    const ssize_t written = ::write(pty.master, typed, sizeof typed - 1);
    // `answer` is written by the other thread, so it may be read only after this.
    asking.join();
    QCOMPARE(written, static_cast<ssize_t>(sizeof typed - 1));
    QCOMPARE(answer, std::string("code-secret"));
    ::fcntl(pty.master, F_SETFL, O_NONBLOCK);
    // The master no longer blocks at this point, so readAll() ends once everything shown has been
    // taken.
    shown += pty.readAll();
    // The terminal turns the line end into `\r\n`. An echoed code would stand between the prompt
    // and that line end.
    QCOMPARE(shown, QByteArray("Code maître : \r\n"));
    termios after = {};
    QVERIFY(::tcgetattr(pty.slave, &after) == 0);
    QVERIFY2((after.c_lflag & ECHO) != 0, "the echo is not back on");
}

// The end of the input is no code.
void TestCommandLine::terminalSecretEndOfInput() {
    PseudoTerminal pty;
    QVERIFY(pty.master >= 0 && pty.slave >= 0);
    ::close(pty.master);
    // Closing the master hangs up the slave, so a read there ends without data. The -1 keeps the
    // destructor from closing that number again.
    pty.master = -1;
    // The missing answer must arrive as a cancellation; an empty text returned instead could be
    // taken for a code.
    QVERIFY_THROWS_EXCEPTION(OperationCancelled,
                             TerminalSecret::askOn(pty.slave, "Code maître : ", "annulé"));
}

// Runs with a core application only, so the tests need no display. The moc file is included below
// it because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
