// The main window and its backup, against the real server.
#include "EnvironmentScope.h"
#include "ModalDialog.h"
#include "ServerFixture.h"
#include "TestWindow.h"
#include "app/FileNameText.h"
#include "app/SaveRestoreApplication.h"
#include "app/SaveRestoreU.h"
#include "dialogs/FormShowMessage.h"
#include "dialogs/StandardErrorBox.h"
#include "exceptions/Exception.h"
#include "history/LastBackupText.h"
#include "history/OperationHistory.h"
#include "ui_SaveRestoreU.h"
#include "utils/FonctionsUtiles.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QtTest>

#include <system_error>

namespace {

// The defaults describe a dialog that never came: an empty message, which matches none of the
// texts the tests compare it with.
struct Seen {
    QString message;
    bool inputsHidden = false;
    bool busyShown = false;
};

// Runs `click` and closes the message dialog it opens, noting what it showed
// and what the window looked like meanwhile.
Seen clickAndAcknowledge(TFormSaveRestore& form, const std::function<void()>& click) {
    Seen seen;
    // The handler has to be in place before click(): the operation shows its message in a modal
    // dialog, so control comes back to this function only after something has closed it.
    ModalDialog<TShowMessageForm> modal([&](TShowMessageForm& dialog) {
        seen.message = TestWindow::shownText(dialog);
        // isVisible() also needs the window itself to be shown, so callers call form.show() first.
        // On a form never shown, inputsHidden would be true whatever the panel's own state.
        seen.inputsHidden = !form.ui()->PanelMain->isVisible();
        seen.busyShown = form.ui()->PanelEnCours->isVisible();
        dialog.findChild<QPushButton*>("Valider")->click();
    });
    click();
    // QVERIFY expands to a bare return and cannot be used in a function that returns a value. A
    // missed dialog is therefore just a warning here, and the caller's comparison of the empty
    // message fails the test.
    if (!modal.handled())
        qWarning("%s", qPrintable(modal.failure()));
    return seen;
}

// A failed QVERIFY marks the test as failed but returns from this helper alone; the calling test
// goes on to its next step.
void runTool(const QString& program, const QStringList& args) {
    QProcess process;
    // The arguments go to the program as a list, with no shell between, so a path with a blank and
    // accents such as "sauvegarde été.gbz" needs no quoting.
    process.start(program, args);
    // Also false when the program could not be started, for instance because it is not installed.
    QVERIFY(process.waitForFinished(120000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
}

} // namespace

// Qt Test runs the private slots in the order declared, with initTestCase() once and init() before
// each test and each data row. The helpers stand under plain private so that they are not taken
// for tests.
class TestSaveRestoreU : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void windowAtStart();
    void busyPanel();
    void backupToGbz();
    void backupToGbkInNewFolder();
    void backupFailures_data();
    void backupFailures();
    void standardErrorBox_data();
    void standardErrorBox();
    void lastBackupLine();
    void lastBackupLineFits();

private:
    void fillConnection(TFormSaveRestore& form) const;
    QString workPath() const;

    // Made once for the whole run and shared, so no test may change it: the digests of restored
    // copies are compared with its own.
    QString sourceDb;
    QString outDir;
    QString stateHome;
};

void TestSaveRestoreU::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    // The server writes the working file into the user's data folder.
    ServerFixture::useServerWritableDataHome(QStringLiteral("app-data"));
    sourceDb = ServerFixture::freshPath(QStringLiteral("app_source.fdb"));
    // Later lower bounds rest on what this database holds: a line count above 10 and a .gbk of
    // more than 100000 bytes.
    ServerFixture::createDatabase(sourceDb, 3000);
    // The history of the window's runs: this test's own.
    stateHome = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("app-state"));
    // The folder lies under the fixture's data folder and may still hold the history of an earlier
    // run.
    QDir(stateHome).removeRecursively();
    // Set before any window or OperationHistory is made, and left set to the end, so that the
    // windows and the test's own reader use the same history.
    qputenv("XDG_STATE_HOME", stateHome.toUtf8());
}

// An empty output folder before each test and data row is what lets backupToGbz() and
// backupFailures() check the full list of files left in it.
void TestSaveRestoreU::init() {
    outDir = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("app-out"));
    QDir(outDir).removeRecursively();
    QVERIFY(QDir().mkpath(outDir));
}

// Fills the four connection boxes with values that work. A test that wants a bad one overwrites
// its box after this call, and the backup target is left to the caller.
void TestSaveRestoreU::fillConnection(TFormSaveRestore& form) const {
    form.ui()->EditServeur->setText(ServerFixture::server());
    form.ui()->EditUser->setText(ServerFixture::user());
    form.ui()->EditPass->setText(ServerFixture::password());
    form.ui()->EditBaseName->setText(sourceDb);
}

// Asks the program's own function for the path instead of spelling it out, so the checks that the
// working file is gone look where the program wrote it. The result depends on the data folder
// chosen in initTestCase().
QString TestSaveRestoreU::workPath() const {
    return QString::fromStdString(GetWorkFilePath("_temp.gbk", "", false));
}

void TestSaveRestoreU::windowAtStart() {
    TFormSaveRestore form;
    form.show();
    const auto* ui = form.ui();
    QCOMPARE(form.windowTitle(), QStringLiteral("Firebird : Sauvegarde / Restauration"));
    // The geometries below are for this size: the log starts at 311 and is 118 high, which ends at
    // 429, the bottom of the window.
    QCOMPARE(form.size(), QSize(590, 429));
    QCOMPARE(ui->PageControl1->currentWidget(), ui->TabSheetRestore);
    QVERIFY(ui->PanelMain->isVisible());
    QVERIFY(!ui->PanelEnCours->isVisible());
    QVERIFY(ui->MemoLog->toPlainText().isEmpty());
    QVERIFY(!ui->CheckBoxNoIndex->isChecked());
    QCOMPARE(ui->EditServeur->text(), QStringLiteral("localhost"));
    QCOMPARE(ui->EditUser->text(), QStringLiteral("sysdba"));
    QCOMPARE(ui->EditPass->text(), QStringLiteral("plovenart"));
    QCOMPARE(ui->EditPass->echoMode(), QLineEdit::Password);
    // The masking character comes from the style, and passing the box itself lets a style made for
    // that widget answer.
    QCOMPARE(ui->EditPass->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                              ui->EditPass),
             int('*'));
    QCOMPARE(ui->LabelCount->text(), QStringLiteral("Lignes : "));
    QCOMPARE(ui->MemoLog->geometry(), QRect(0, 311, 590, 118));
    QCOMPARE(ui->PageControl1->geometry(), QRect(19, 68, 544, 219));
    // Pairs of description and patterns, separated by bars, with semicolons between patterns: four
    // pairs, the first of which covers the three file types together.
    QCOMPARE(ui->FilenameEditRestore->filter(),
             QStringLiteral("fichier interbase GBK et zippé GBZ, page par page NBZ|*.gbk;*.gbz;"
                            "*.nbz|fichier interbase zippé GBZ|*.gbz|fichier interbase "
                            "GBK|*.gbk|page par page NBZ|*.nbz"));
    QCOMPARE(ui->EditBaseName->filter(), QStringLiteral("fichier interbase GDB|*.gdb"));

    // The pages grow with the window; the log keeps its height at the bottom.
    form.resize(690, 529);
    // Both sides grew by 100, and so did the pages: 544 to 644 wide and 219 to 319 high, from the
    // same corner. The log moves down from 311 to 411 and gains width alone.
    QCOMPARE(ui->PageControl1->geometry(), QRect(19, 68, 644, 319));
    QCOMPARE(ui->MemoLog->geometry(), QRect(0, 411, 690, 118));
}

// Calls SetBusy() directly, so the switch between the two panels is checked without running an
// operation.
void TestSaveRestoreU::busyPanel() {
    TFormSaveRestore form;
    form.show();
    // Gives the log something to lose: SetBusy(true) must empty it, so that lines of an earlier
    // operation do not mix with those of the next.
    form.ui()->MemoLog->setPlainText(QStringLiteral("ancienne ligne"));
    form.SetBusy(true);
    QVERIFY(!form.ui()->PanelMain->isVisible());
    QVERIFY(form.ui()->PanelEnCours->isVisible());
    // The busy panel fills the window down to the log, which begins at 311, so the log stays
    // readable during an operation.
    QCOMPARE(form.ui()->PanelEnCours->geometry(), QRect(0, 0, 590, 311));
    QVERIFY(form.ui()->MemoLog->toPlainText().isEmpty());
    QVERIFY(form.ui()->LabelCount->text().isEmpty());
    QVERIFY(!form.close()); // closing while busy would pull the window from under the operation
    form.SetBusy(false);
    QVERIFY(form.ui()->PanelMain->isVisible());
    QVERIFY(!form.ui()->PanelEnCours->isVisible());
}

// Follows a compressed backup from the button to the end: message, panels, files left, log, and
// then a restore with the standard tools to prove that the content survived.
void TestSaveRestoreU::backupToGbz() {
    TFormSaveRestore form;
    form.show();
    fillConnection(form);
    // The blank and the accents are deliberate: the name has to pass unchanged through the box,
    // the file system, the log and a command line.
    const QString target = QDir(outDir).filePath(QStringLiteral("sauvegarde été.gbz"));
    form.ui()->FilenameEditSave->setText(target);

    // click() runs the whole backup before it returns, so the checks below need no waiting.
    const Seen seen = clickAndAcknowledge(form, [&] { form.ui()->ButtonSave->click(); });
    QCOMPARE(seen.message, QStringLiteral("sauvegarde terminée"));
    // On success the message comes up while the window is still busy. backupFailures() requires
    // the opposite order for errors.
    QVERIFY(seen.inputsHidden);
    QVERIFY(seen.busyShown);
    QVERIFY(form.ui()->PanelMain->isVisible());

    // The target is the one file in the folder, so nothing partial or temporary was left beside
    // it.
    QCOMPARE(QDir(outDir).entryList(QDir::Files), QStringList{"sauvegarde été.gbz"});
    // The two steps in order: the server writes the plain backup to the working file, which is
    // then compressed into the target.
    QCOMPARE(TestWindow::logLines(form), (QStringList{"Fichier sauvegardé vers " + workPath(),
                                                      "Fichier gbk zippé en " + target}));
    QVERIFY(!QFile::exists(workPath()));
    // The lines counted are not those of the log, which has exactly two here.
    QVERIFY(form.lineCount() > 10);

    // A standard zstd stream that gbak restores into the same rows.
    const QString gbk = QDir(outDir).filePath(QStringLiteral("from-zstd.gbk"));
    // The output is named with -o because zstd derives a name only from suffixes it knows, and
    // .gbz is not one of them.
    runTool(QStringLiteral("zstd"), {"-q", "-d", target, "-o", gbk});
    // The backup is its owner's alone, and zstd gives its copy the same
    // rights: the server's account reads it here as any other user.
    QVERIFY(QFile::setPermissions(gbk, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadOther));
    const QString restored = ServerFixture::freshPath(QStringLiteral("app_restored.fdb"));
    // With -se the server process does the restore and opens the .gbk itself, hence the rights
    // given above. -c creates a database and does not replace one, hence the fresh path.
    runTool(QStringLiteral("gbak"),
            {"-c", "-se", ServerFixture::server() + ":service_mgr", "-user", ServerFixture::user(),
             "-pass", ServerFixture::password(), gbk, restored});
    QCOMPARE(ServerFixture::clientsDigest(restored), ServerFixture::clientsDigest(sourceDb));
}

void TestSaveRestoreU::backupToGbkInNewFolder() {
    TFormSaveRestore form;
    form.show();
    fillConnection(form);
    // Neither "neuf" nor "neuf/encore" exists after init(), so the backup has to create both
    // levels before it can copy.
    const QString target = QDir(outDir).filePath(QStringLiteral("neuf/encore/base.gbk"));
    form.ui()->FilenameEditSave->setText(target);

    const Seen seen = clickAndAcknowledge(form, [&] { form.ui()->ButtonSave->click(); });
    QCOMPARE(seen.message, QStringLiteral("sauvegarde terminée"));
    // A lower bound that an empty or badly cut copy fails at once, before gbak is run on it.
    QVERIFY(QFileInfo(target).size() > 100000);
    // value(1) gives an empty string when the log has fewer than two lines, so a missing line
    // shows as a mismatch instead of an index out of range.
    QCOMPARE(TestWindow::logLines(form).value(1), "Fichier gbk copié vers " + target);
    QVERIFY(!QFile::exists(workPath()));

    // Its owner's alone: the server's account reads it here as any other user.
    QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadOther));
    const QString restored = ServerFixture::freshPath(QStringLiteral("app_restored_gbk.fdb"));
    runTool(QStringLiteral("gbak"),
            {"-c", "-se", ServerFixture::server() + ":service_mgr", "-user", ServerFixture::user(),
             "-pass", ServerFixture::password(), target, restored});
    QCOMPARE(ServerFixture::clientsDigest(restored), ServerFixture::clientsDigest(sourceDb));
}

// "@ok" keeps what fillConnection() typed, since an empty string is itself a value under test.
// "@out" stands for the output folder and "@work" for the working file. An expected text that
// begins with "@" need only be contained in the message.
void TestSaveRestoreU::backupFailures_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("logLines");

    const QString wrongType = QStringLiteral("Le fichier à créer doit être de type gbz ou gbk");
    const QString ok = QStringLiteral("@ok");
    // The extension is compared with its case: .GBZ is refused although .gbz is accepted.
    QTest::newRow(".GBZ") << "@out/b.GBZ" << ok << ok << ok << wrongType << 0;
    QTest::newRow("no extension") << "@out/b" << ok << ok << ok << wrongType << 0;
    QTest::newRow("full stop only in a folder name")
        << "@out/dossier.gbz/b" << ok << ok << ok << wrongType << 0;
    QTest::newRow("empty server") << "@out/b.gbz"
                                  << "" << ok << ok << "Server Name Missing" << 0;
    QTest::newRow("empty database path")
        << "@out/b.gbz" << ok << "" << ok << "start Parameters missing or incorrect" << 0;
    QTest::newRow("wrong password") << "@out/b.gbz" << ok << ok << "faux"
                                    << "@Your user name and password are not defined" << 0;
    // Firebird's host/port form. The row counts on nothing listening on port 3059 of this machine.
    QTest::newRow("unreachable server")
        << "@out/b.gbz"
        << "127.0.0.1/3059" << ok << ok << "@Unable to complete network request" << 0;
    // The folder cannot be made in /proc; the message says so after its text.
    const QString noSuchFile = QString::fromStdString(
        std::make_error_code(std::errc::no_such_file_or_directory).message());
    // The backup itself succeeds here and only the last step fails, so the log already holds its
    // first line: 1 instead of the 0 of the rows above. The system's error text is computed
    // because its wording depends on the platform.
    QTest::newRow(".gbz target that cannot be written")
        << "/proc/saverestore/b.gbz" << ok << ok << ok
        << "Impossible de zipper le fichier @work en /proc/saverestore/b.gbz: " + noSuchFile << 1;
    QTest::newRow(".gbk target that cannot be written")
        << "/proc/saverestore/b.gbk" << ok << ok << ok
        << "Impossible de copier le fichier @work vers /proc/saverestore/b.gbk: " + noSuchFile << 1;
}

// Each row starts from a working connection and spoils one thing, so the message can come from
// that cause alone.
void TestSaveRestoreU::backupFailures() {
    QFETCH(QString, target);
    QFETCH(QString, server);
    QFETCH(QString, database);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    QFETCH(int, logLines);

    TFormSaveRestore form;
    form.show();
    fillConnection(form);
    const QString ok = QStringLiteral("@ok");
    if (server != ok)
        form.ui()->EditServeur->setText(server);
    if (database != ok)
        form.ui()->EditBaseName->setText(database);
    if (password != ok)
        form.ui()->EditPass->setText(password);
    // Turns "@out/b.GBZ" into the path of b.GBZ in the output folder; the /proc targets hold no
    // "@out" and stay as they are.
    form.ui()->FilenameEditSave->setText(target.replace(QLatin1String("@out"), outDir));

    const Seen seen = clickAndAcknowledge(form, [&] { form.ui()->ButtonSave->click(); });
    // An error has to be reported after the window is usable again, with the inputs back and the
    // busy panel gone.
    QVERIFY2(!seen.inputsHidden && !seen.busyShown, "the message came before the clean-up");
    // The choice rests on the first character: "@Unable to complete" is searched for without its
    // "@", while a text with "@work" further in is compared whole once the path is filled in.
    if (expected.startsWith(QLatin1Char('@')))
        QVERIFY2(seen.message.contains(expected.mid(1)), qPrintable(seen.message));
    else
        QCOMPARE(seen.message, expected.replace(QLatin1String("@work"), workPath()));
    // Matters most for the two /proc rows, where the working file was really written and has to be
    // removed although the next step failed.
    QVERIFY(!QFile::exists(workPath()));
    QCOMPARE(TestWindow::logLines(form).size(), logLines);
    QVERIFY(QDir(outDir).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

// The rule under test: a full stop is added after a letter or a digit, and nothing after other
// characters or to an empty message.
void TestSaveRestoreU::standardErrorBox_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // The accented last letter is deliberate: in UTF-8 it takes two bytes, so a look at the last
    // byte of the std::string would not see a letter.
    QTest::newRow("letter last") << "sans index annulé"
                                 << "sans index annulé.";
    QTest::newRow("full stop last") << "fini."
                                    << "fini.";
    QTest::newRow("closing bracket last") << "erreur (x)"
                                          << "erreur (x)";
    QTest::newRow("digit last") << "code 7"
                                << "code 7.";
    QTest::newRow("empty") << ""
                           << "";
}

void TestSaveRestoreU::standardErrorBox() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QString text;
    QString title;
    // Text and title are copied out because the box is closed by the time they are compared.
    ModalDialog<QMessageBox> modal([&](QMessageBox& box) {
        text = box.text();
        title = box.windowTitle();
        QCOMPARE(box.icon(), QMessageBox::Critical);
        QCOMPARE(box.standardButtons(), QMessageBox::Ok);
        box.button(QMessageBox::Ok)->click();
    });
    // runGuarded() has to catch the exception and show it; if it let it through, the checks below
    // would not be reached.
    runGuarded([&] { throw Exception(message.toStdString()); });
    QVERIFY2(modal.handled(), qPrintable(modal.failure()));
    QCOMPARE(text, shown);
    // The name of this test program with its first letter in upper case.
    QCOMPARE(title, QStringLiteral("Tst_saverestoreu"));
}

// Under the database path, the last good backup of the server and database in
// the boxes, from the history: nothing without one, each backup of the window
// recorded, a failure leaving the line as it was, red past the age allowed.
void TestSaveRestoreU::lastBackupLine() {
    const OperationHistory history;
    // Earlier tests made backups that were recorded too. Without them the record counts below are
    // exact: 1, then 2, then 3.
    QFile::remove(QString::fromStdString(history.file().path()));
    const QString database = ServerFixture::freshPath(QStringLiteral("history_window.fdb"));
    ServerFixture::createDatabase(database, 100);
    TFormSaveRestore form;
    form.show();
    fillConnection(form);
    form.ui()->EditBaseName->setText(database);
    QLabel* const line = form.ui()->LabelLastBackup;
    // The reference for "not red": the label must show the form's own text colour while the backup
    // is recent enough.
    const QColor normal = form.palette().color(QPalette::WindowText);
    QCOMPARE(line->text(), QString());

    const QString target = QDir(outDir).filePath(QStringLiteral("history_window.gbz"));
    form.ui()->FilenameEditSave->setText(target);
    const QDateTime started = QDateTime::currentDateTime();
    QCOMPARE(clickAndAcknowledge(form, [&] { form.ui()->ButtonSave->click(); }).message,
             QStringLiteral("sauvegarde terminée"));
    std::vector<HistoryRecord> records = history.records();
    QCOMPARE(records.size(), std::size_t(1));
    QCOMPARE(records[0].operation, QStringLiteral("backup"));
    // The loopback as "localhost", with the port unless it is Firebird's own.
    QCOMPARE(records[0].server,
             ServerFixture::firebirdLine() == 3
                 ? QStringLiteral("localhost")
                 : QStringLiteral("localhost/%1").arg(ServerFixture::testServer().port()));
    QCOMPARE(records[0].database, database);
    QCOMPARE(records[0].file, target);
    // The size recorded is that of the finished .gbz, not of the larger working file it was made
    // from.
    QCOMPARE(records[0].bytes, QFileInfo(target).size());
    QCOMPARE(records[0].outcome, QStringLiteral("done"));
    QCOMPARE(records[0].message, QStringLiteral("sauvegarde terminée"));
    // The second of slack lets a time cut to whole seconds pass: a start at 12:00:05.700 and a
    // record at 12:00:05.000 differ by 700 ms.
    QVERIFY(records[0].time >= started.addMSecs(-1000) && records[0].seconds > 0);
    // Built from the time in the record, not from the clock, so a change of minute cannot upset
    // it. The age in words does require this check within a minute of the backup.
    const QString shown =
        QStringLiteral("Dernière sauvegarde réussie : il y a moins d'une minute "
                       "(le %1, %2)")
            .arg(records[0].time.toLocalTime().toString(QStringLiteral("dd/MM 'à' HH:mm")),
                 LastBackupText::size(QFileInfo(target).size()));
    QCOMPARE(line->text(), shown);
    QCOMPARE(line->palette().color(QPalette::WindowText), normal);

    // Refused by the server: recorded, the line stays on the good one.
    form.ui()->EditPass->setText(QStringLiteral("faux"));
    clickAndAcknowledge(form, [&] { form.ui()->ButtonSave->click(); });
    records = history.records();
    QCOMPARE(records.size(), std::size_t(2));
    QCOMPARE(records[1].outcome, QStringLiteral("failed"));
    QVERIFY2(records[1].message.contains("Your user name and password are not defined"),
             qPrintable(records[1].message));
    QCOMPARE(line->text(), shown);

    // A restore is recorded too, and is no backup of the database it makes.
    const QString restored = ServerFixture::freshPath(QStringLiteral("history_window_copy.fdb"));
    // The good password has to come back first. The database box now names the database to create,
    // and the file just backed up is the source.
    form.ui()->EditPass->setText(ServerFixture::password());
    form.ui()->EditBaseName->setText(restored);
    form.ui()->FilenameEditRestore->setText(target);
    QCOMPARE(clickAndAcknowledge(form, [&] { form.ui()->ButtonRestore->click(); }).message,
             QStringLiteral("restauration terminée"));
    records = history.records();
    QCOMPARE(records.size(), std::size_t(3));
    QCOMPARE(records[2].operation, QStringLiteral("restore"));
    QCOMPARE(records[2].database, restored);
    QCOMPARE(records[2].file, target);
    QCOMPARE(records[2].bytes, QFileInfo(target).size());
    QCOMPARE(records[2].outcome, QStringLiteral("done"));
    QCOMPARE(line->text(), QString());

    // Another database; another name of the same server.
    form.ui()->EditBaseName->setText(database + QStringLiteral(".autre"));
    // The path has to match whole: a longer one that merely begins with a known path finds
    // nothing.
    QCOMPARE(line->text(), QString());
    form.ui()->EditBaseName->setText(database);
    form.ui()->EditServeur->setText(ServerFixture::otherName());
    QCOMPARE(line->text(), shown);

    // Made three days ago by another program: read as the file changes.
    HistoryRecord old = records[0];
    // The line is drawn from the history alone, so this database need not exist.
    old.database = QStringLiteral("/var/lib/firebird/3.0/data/history_old.fdb");
    old.time = QDateTime::currentDateTime().addDays(-3);
    // 21 times 1048576 bytes, which the line shows as "21 Mo".
    old.bytes = 22020096;
    history.append(old);
    form.ui()->EditBaseName->setText(old.database);
    const QString oldLine = QStringLiteral("Dernière sauvegarde réussie : il y a 3 jours (le %1, "
                                           "21 Mo)")
                                .arg(old.time.toString(QStringLiteral("dd/MM 'à' HH:mm")));
    QCOMPARE(line->text(), oldLine);
    QCOMPARE(line->palette().color(QPalette::WindowText), QColor(192, 0, 0));

    // Within the age the machine allows.
    const QString sysconf = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("app-sysconf"));
    QVERIFY(QDir().mkpath(sysconf + QStringLiteral("/software")));
    QFile settings(sysconf + QStringLiteral("/software/tst_saverestoreu.ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    // Three days are 72 hours: too old for the first window, but within the 100 hours set here, so
    // the same line appears in the normal colour.
    settings.write("[General]\nMaxBackupAgeHours=100\n");
    settings.close();
    EnvironmentScope environment;
    // Set before the second window is built. That window is declared after the scope and so is
    // destroyed while the variable still holds.
    environment.set("SAVERESTORE_SYSCONFDIR", sysconf);
    TFormSaveRestore patient;
    patient.show();
    patient.ui()->EditServeur->setText(ServerFixture::server());
    patient.ui()->EditBaseName->setText(old.database);
    QCOMPARE(patient.ui()->LabelLastBackup->text(), oldLine);
    QCOMPARE(patient.ui()->LabelLastBackup->palette().color(QPalette::WindowText), normal);
}

// The longest lines of a good backup fit in the label whole: it is aligned
// on the right, so a line too long would lose its start.
void TestSaveRestoreU::lastBackupLineFits() {
    TFormSaveRestore form;
    form.show();
    const QLabel* const label = form.ui()->LabelLastBackup;
    // Built by hand and never written to the history: the text is computed straight from this one
    // record, with no backup run.
    HistoryRecord record;
    record.operation = QStringLiteral("backup");
    record.server = QStringLiteral("localhost");
    record.database = QStringLiteral("/d/stock.fdb");
    record.outcome = QStringLiteral("done");
    record.kind = QStringLiteral("nbz");
    record.level = 3;
    // 1000 times 1048576 bytes: four digits, and still below 1024 of that unit.
    record.bytes = qint64(1000) << 20;
    const QDateTime now = QDateTime::currentDateTime();
    // Two ages with long wordings: less than a minute, and a number of days with three digits.
    // Passing the same now to line() keeps the age exact.
    for (const QDateTime& time : {now, now.addDays(-400)}) {
        record.time = time;
        const QString line = LastBackupText::line(
            DatabaseBackups::of({record}, record.server, record.database), now);
        // Measured in the label's own font against the width inside its frame and margins.
        QVERIFY2(label->fontMetrics().horizontalAdvance(line) <= label->contentsRect().width(),
                 qPrintable(line));
    }
}

int main(int argc, char** argv) {
    // QTEST_MAIN would make a plain QApplication. The program's own application class is used
    // instead, and it has to exist before the first widget and outlive the last.
    SaveRestoreApplication app(argc, argv);
    TestSaveRestoreU test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_saverestoreu.moc"
