/*
 * Clicks the window's restore and undo buttons against a live Firebird server, then checks the
 * dialogs, the log, the working file and the database. The set-up builds one source database,
 * takes its digest and makes a plain and a zstd backup of it; the tests judge their results
 * against these. The click that starts an operation returns only when its dialogs are closed, so
 * each dialog handler is created before the click and asked afterwards whether it ran. Every test
 * uses the same working file path, which is why that file is removed before each row.
 */
#include "ModalDialog.h"
#include "ServerFixture.h"
#include "TestFiles.h"
#include "TestWindow.h"
#include "app/FilenameEdit.h"
#include "app/SaveRestoreU.h"
#include "dialogs/FormShowMessage.h"
#include "ui_SaveRestoreU.h"
#include "utils/FonctionsUtiles.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

#include <system_error>

namespace {

using TestFiles::contentOf;
using TestFiles::Everyone;
using TestFiles::writeFile;
using TestWindow::logLines;
using TestWindow::prepare;
using TestWindow::shownText;

// Put at the working file's path before a restore that must fail. It differs from any backup, so a
// row that expects the file to be overwritten can tell that it was.
const QByteArray StaleWork = "stale working file";
// 31 bytes repeated 2,000 times, so 62,000 bytes. The same text serves as a false .gbk, which
// reaches the server, and as a false .gbz, which fails at decompression.
const QByteArray NotABackup = QByteArray("Ceci n'est pas une sauvegarde.\n").repeated(2000);
// The server's own texts when it is handed a file that is not a backup.
const QString NotABackupMessage = QStringLiteral(
    "expected backup description record\r\nExiting before completion due to errors.");

// One byte changed in the middle of the compressed data.
QByteArray corrupted(QByteArray data) {
    // XOR with a mask other than zero changes any byte: 0x00 becomes 0x5A and 0x5A becomes 0x00.
    // The length stays the same, which keeps this case apart from the truncated file. The data
    // must not be empty, as the middle index would then point at no byte. The argument is a copy,
    // so the caller's bytes stay intact.
    data[data.size() / 2] = char(data[data.size() / 2] ^ 0x5A);
    return data;
}

// How the window looked while a modal dialog was up.
struct Seen {
    QString objectName;
    QString text;
    // The two panels are expected to be opposites: busy shown and input hidden under the success
    // message, the reverse under an error box.
    bool busyPanelShown = false;
    bool inputPanelShown = false;
};

// Reads the panels at the moment of the call, so it has to run inside a dialog handler. Once the
// click has returned, the window is back to its input panel and the difference is lost.
Seen seenWith(TFormSaveRestore& window, const QString& objectName, const QString& text) {
    return {objectName, text, window.ui()->PanelEnCours->isVisible(),
            window.ui()->PanelMain->isVisible()};
}

} // namespace

// Qt Test runs initTestCase() once, then for each test its _data function, then init() before
// every row. The _data functions can therefore use the paths and backups made by initTestCase(),
// but nothing that init() would prepare.
class TestRestore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void restoresTheBackup_data();
    void restoresTheBackup();
    void failureIsShownAfterLeavingBusy_data();
    void failureIsShownAfterLeavingBusy();
    void failureOverAnExistingDatabase_data();
    void failureOverAnExistingDatabase();
    void undoOfADatabaseUsedSince_data();
    void undoOfADatabaseUsedSince();

private:
    // Joins names only and touches no file, so a row may name a backup that must not exist, such
    // as absent.gbk.
    QString backupPath(const QString& name) const { return QDir(backupDir).filePath(name); }

    QString workPath;
    QString backupDir;
    QString sourceDigest;
    // Written by gbak through the server, and by the zstd command line from it.
    QString gbkFile;
    QString gbzFile;
};

// Makes what all the tests share. The data home has to be moved before the working file's path is
// asked for, because that path is derived from it.
void TestRestore::initTestCase() {
    SERVER_FIXTURE_REQUIRED();

    // The server reads the working file, so it lives where the server account can reach it.
    const QString workFolder =
        ServerFixture::useServerWritableDataHome(QStringLiteral("restore-xdg"));
    workPath = QString::fromStdString(GetWorkFilePath("_temp.gbk", "", true));
    // Stops the run if the program would use a working file outside the test's own folder; init()
    // deletes whatever is at this path.
    QCOMPARE(workPath, workFolder + QStringLiteral("/_temp.gbk"));

    backupDir = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("restore-files"));
    // Files of an earlier run must go, or a leftover could stand in for a backup that a row
    // expects to be absent.
    QDir(backupDir).removeRecursively();
    QVERIFY(QDir().mkpath(backupDir));
    // The server's account writes source.gbk here, and it may not be the account that runs the
    // test.
    QVERIFY(QFile::setPermissions(backupDir, Everyone));

    const QString source = ServerFixture::freshPath(QStringLiteral("restore_source.fdb"));
    // 300 here against 40 for the databases to be replaced: the two contents differ, so their
    // digests tell whether a restore took place.
    ServerFixture::createDatabase(source, 300);
    sourceDigest = ServerFixture::clientsDigest(source);
    gbkFile = backupPath(QStringLiteral("source.gbk"));
    gbzFile = backupPath(QStringLiteral("source.gbz"));
    ServerFixture::gbakBackup(source, gbkFile);
    QProcess zstd;
    zstd.start(QStringLiteral("zstd"), {"-q", "-f", gbkFile, "-o", gbzFile});
    // Also false when zstd could not be started, so a machine without the tool fails here and not
    // later in a restore.
    QVERIFY(zstd.waitForFinished(60000));
    QCOMPARE(zstd.exitCode(), 0);
    // corrupted() needs at least one byte to change.
    QVERIFY(QFileInfo(gbzFile).size() > 0);
}

void TestRestore::init() {
    // Failing restores leave the working file in place, and the next row must not start with it.
    // The result is ignored, as the file is often not there.
    QFile::remove(workPath);
}

void TestRestore::restoresTheBackup_data() {
    QTest::addColumn<QString>("name");
    // A zstd file, to be unzipped; otherwise the file gbak wrote, to be copied.
    QTest::addColumn<bool>("compressed");
    QTest::addColumn<bool>("browse");
    QTest::addColumn<bool>("databaseExists");

    QTest::newRow("gbz over a database") << "source.gbz" << true << false << true;
    // Together with "Gbz" below, shows that the extension is recognised whatever its case.
    QTest::newRow("GBZ to a new database") << "source.GBZ" << true << false << false;
    QTest::newRow("Gbz over a database") << "source.Gbz" << true << false << true;
    QTest::newRow("gbk from gbak over a database") << "source.gbk" << false << false << true;
    QTest::newRow("gbk to a new database") << "source.gbk" << false << false << false;
    QTest::newRow("other extension is copied") << "source.fbk" << false << false << false;
    QTest::newRow("no extension is copied") << "source" << false << false << true;
    // The test creates the subfolder. The browse dialog returns the path in quotes, which keeps
    // its blanks inside one name.
    QTest::newRow("chosen in the browse dialog, blanks in the path")
        << "folder with blanks/backup file.gbz" << true << true << true;
    // Typed without quotes, yet taken whole because a file of that name exists. Compare the
    // missing name with blanks among the failures, which is cut at its first blank.
    QTest::newRow("typed existing name with blanks") << "two words.gbk" << false << false << false;
}

void TestRestore::restoresTheBackup() {
    QFETCH(QString, name);
    QFETCH(bool, compressed);
    QFETCH(bool, browse);
    QFETCH(bool, databaseExists);

    const QString file = backupPath(name);
    const QString original = compressed ? gbzFile : gbkFile;
    // Rows named source.gbz or source.gbk use the shared backup itself. Without this test, the
    // removal below would delete the file that is about to be copied and that later rows need. For
    // the other names, the removal is needed because QFile::copy() does not overwrite.
    if (file != original) {
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QFile::remove(file);
        QVERIFY(QFile::copy(original, file));
    }
    const QString database = ServerFixture::freshPath(QStringLiteral("restore_target.fdb"));
    if (databaseExists) {
        ServerFixture::createDatabase(database, 40);
        // If both digests were equal, the last comparison would pass even when nothing had been
        // restored.
        QVERIFY(ServerFixture::clientsDigest(database) != sourceDigest);
    }

    TFormSaveRestore window;
    prepare(window, database);
    TFilenameEdit& restoreBox = *window.ui()->FilenameEditRestore;
    if (browse) {
        ModalDialog<QFileDialog> pick([&](QFileDialog& dialog) {
            // Typed as a user would: selectFile() leaves alone the name box that has the focus.
            dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(file);
            // accept() is protected in QFileDialog and public in QDialog.
            static_cast<QDialog&>(dialog).accept();
        });
        restoreBox.browseButton()->click();
        QVERIFY2(pick.handled(), qPrintable(pick.failure()));
        QCOMPARE(restoreBox.text(), QLatin1Char('"') + file + QLatin1Char('"'));
    } else {
        restoreBox.setText(file);
    }

    Seen seen;
    QString unexpectedError;
    // Two handlers wait at once, one for the success form and one for an error box, since either
    // may end the click.
    ModalDialog<TShowMessageForm> done(
        [&](TShowMessageForm& form) {
            seen = seenWith(window, form.objectName(), shownText(form));
            form.findChild<QPushButton*>(QStringLiteral("Valider"))->click();
        },
        120000);
    // Closes an error box that should not appear, so that the click can return, and keeps its text
    // to explain the failure.
    ModalDialog<QMessageBox> error(
        [&](QMessageBox& box) {
            unexpectedError = box.text();
            box.accept();
        },
        120000);
    window.ui()->ButtonRestore->click();
    QVERIFY2(done.handled(),
             qPrintable(unexpectedError.isEmpty() ? done.failure() : unexpectedError));

    QCOMPARE(seen.text, QStringLiteral("restauration terminée"));
    // The success form opens while the window is still busy; the panels change back only after it
    // is closed.
    QVERIFY(seen.busyPanelShown);
    QVERIFY(!seen.inputPanelShown);
    QVERIFY(window.ui()->PanelMain->isVisible());
    QVERIFY(!window.ui()->PanelEnCours->isVisible());
    const QString verb =
        compressed ? QStringLiteral(" dézippé vers : ") : QStringLiteral(" copié vers : ");
    // Over a database, its safety copy comes between the two.
    QStringList log = logLines(window);
    // With a database there the log has three lines, and the middle one, index 1, ends in a name
    // that is not known here. It is checked by its start and removed, which leaves the same two
    // lines as for a new database. value() gives an empty string if the log is too short.
    if (databaseExists) {
        QVERIFY2(log.value(1).startsWith("Copie de sécurité de " + database + " : "),
                 qPrintable(log.join('|')));
        log.removeAt(1);
    }
    QCOMPARE(log, QStringList({QStringLiteral("Fichier ") + file + verb + workPath,
                               QStringLiteral("Fichier restauré vers ") + database}));
    // A restore that succeeds removes its working file.
    QVERIFY(!QFileInfo::exists(workPath));
    QCOMPARE(ServerFixture::clientsDigest(database), sourceDigest);
}

// Rows that fail before the backup is in the working file expect an empty log. Those that fail at
// the server expect the line telling that the file was copied or unzipped. The damaged files are
// only named here; the test writes them.
void TestRestore::failureIsShownAfterLeavingBusy_data() {
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("log");
    // When the failure comes after the working file was written, it holds the backup.
    QTest::addColumn<bool>("workWritten");

    const QString work = workPath;
    const QString missing = backupPath(QStringLiteral("absent.gbk"));
    const QString corrupt = backupPath(QStringLiteral("truncated.gbz"));
    const QString notZstd = backupPath(QStringLiteral("not zstd.gbz"));
    const QString server = ServerFixture::server();
    const QString password = ServerFixture::password();

    // The failures say why after the message: the system's or zstd's text.
    const QString noSuchFile = QString::fromStdString(
        std::make_error_code(std::errc::no_such_file_or_directory).message());
    QTest::newRow("missing backup file")
        << missing << server << password
        << "Impossible de copier le fichier " + missing + " vers " + work + ": " + noSuchFile + "."
        << QStringList() << false;
    // The two blanks in a row are the empty name between "fichier " and " vers".
    QTest::newRow("empty restore box")
        << "" << server << password
        << "Impossible de copier le fichier  vers " + work + ": " + noSuchFile + "."
        << QStringList() << false;
    QTest::newRow("typed missing name with blanks names its first word")
        << backupPath(QStringLiteral("absent file.gbk")) << server << password
        << "Impossible de copier le fichier " + backupPath(QStringLiteral("absent")) + " vers " +
               work + ": " + noSuchFile + "."
        << QStringList() << false;
    QTest::newRow("truncated gbz") << corrupt << server << password
                                   << "Impossible de dézipper le fichier " + corrupt + " en " +
                                          work + ": Compressed data is truncated."
                                   << QStringList() << false;
    QTest::newRow("gbz that is not compressed") << notZstd << server << password
                                                << "Impossible de dézipper le fichier " + notZstd +
                                                       " en " + work + ": Unknown frame descriptor."
                                                << QStringList() << false;
    // The changed byte still lets the data be decoded, so the expected error comes from the
    // checksum and not from the format.
    const QString flipped = backupPath(QStringLiteral("corrupted.gbz"));
    QTest::newRow("corrupted gbz") << flipped << server << password
                                   << "Impossible de dézipper le fichier " + flipped + " en " +
                                          work + ": Restored data doesn't match checksum."
                                   << QStringList() << false;
    const QString notBackup = backupPath(QStringLiteral("not a backup.gbk"));
    // The working file is written in this row too, but with text that is not the backup.
    // workWritten is false because it asks for a comparison with source.gbk.
    QTest::newRow("backup file that is not a backup")
        << notBackup << server << password << QStringLiteral("@NOT_A_BACKUP")
        << QStringList("Fichier " + notBackup + " copié vers : " + work) << false;
    // Unzipping comes before the login, so the log already has its line and the working file holds
    // the whole backup.
    QTest::newRow("wrong password")
        << gbzFile << server << "wrong-password"
        << "Your user name and password are not defined. Ask your database administrator to "
           "set up a Firebird login."
        << QStringList("Fichier " + gbzFile + " dézippé vers : " + work) << true;
    QTest::newRow("empty server box")
        << gbkFile << "" << password << "Server Name Missing."
        << QStringList("Fichier " + gbkFile + " copié vers : " + work) << true;
}

void TestRestore::failureIsShownAfterLeavingBusy() {
    QFETCH(QString, boxText);
    QFETCH(QString, server);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(QStringList, log);
    QFETCH(bool, workWritten);
    // Only the row of the false .gbk carries this mark; the other messages pass through unchanged.
    message.replace(QLatin1String("@NOT_A_BACKUP"), NotABackupMessage);

    const QByteArray packed = contentOf(gbzFile);
    QVERIFY(writeFile(backupPath(QStringLiteral("truncated.gbz")), packed.left(packed.size() / 2)));
    QVERIFY(writeFile(backupPath(QStringLiteral("not zstd.gbz")), NotABackup));
    QVERIFY(writeFile(backupPath(QStringLiteral("corrupted.gbz")), corrupted(packed)));
    QVERIFY(writeFile(backupPath(QStringLiteral("not a backup.gbk")), NotABackup));
    // A working file left by an earlier operation is never deleted by a failing one.
    QVERIFY(writeFile(workPath, StaleWork));
    // No database may be at this path, as the last check takes an existing file for one that the
    // failed restore left behind.
    const QString database = ServerFixture::freshPath(QStringLiteral("restore_failed.fdb"));

    TFormSaveRestore window;
    prepare(window, database);
    // Set after prepare(), so that the row's server and password are the ones the restore uses.
    window.ui()->EditServeur->setText(server);
    window.ui()->EditPass->setText(password);
    window.ui()->FilenameEditRestore->setText(boxText);

    Seen seen;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    ModalDialog<QMessageBox> errorBox(
        [&](QMessageBox& box) {
            seen = seenWith(window, box.objectName(), box.text());
            icon = box.icon();
            box.button(QMessageBox::Ok)->click();
        },
        60000);
    window.ui()->ButtonRestore->click();
    QVERIFY2(errorBox.handled(), qPrintable(errorBox.failure()));

    QCOMPARE(seen.objectName, QStringLiteral("StandardErrorBox"));
    QCOMPARE(seen.text, message);
    QCOMPARE(icon, QMessageBox::Critical);
    QVERIFY(seen.inputPanelShown);
    QVERIFY(!seen.busyPanelShown);
    QCOMPARE(logLines(window), log);
    QVERIFY(QFileInfo::exists(workPath));
    // source.gbk is the right comparison for the compressed row as well: source.gbz was made from
    // it, so unzipping must give back the same bytes.
    if (workWritten)
        QVERIFY(contentOf(workPath) == contentOf(gbkFile));
    QVERIFY(!QFileInfo::exists(database));
}

// What a failed restore leaves at the path of a database that was there.
// A file refused before the server starts leaves it as it was; the server
// replaces the database before it reads the backup, so a file that is not a
// backup costs the user the database.
void TestRestore::failureOverAnExistingDatabase_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("databaseKept");
    QTest::newRow("corrupted gbz: refused before the server")
        << "corrupted.gbz" << corrupted(contentOf(gbzFile)) << true;
    // The server removes the database before it refuses the file; the
    // program then puts back the copy it took first.
    QTest::newRow("not a backup: the database put back")
        << "not a backup.gbk" << NotABackup << true;
}

void TestRestore::failureOverAnExistingDatabase() {
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(bool, databaseKept);
    QVERIFY(writeFile(backupPath(file), content));
    const QString database = ServerFixture::freshPath(QStringLiteral("restore_existing.fdb"));
    ServerFixture::createDatabase(database, 40);
    // A file at the same path proves little, since the server may have created a new one. The
    // digest shows whether the user's rows are still there.
    const QString before = ServerFixture::clientsDigest(database);

    TFormSaveRestore window;
    prepare(window, database);
    window.ui()->FilenameEditRestore->setText(backupPath(file));
    ModalDialog<QMessageBox> errorBox(
        [](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); }, 60000);
    window.ui()->ButtonRestore->click();
    QVERIFY2(errorBox.handled(), qPrintable(errorBox.failure()));

    QCOMPARE(QFileInfo::exists(database), databaseKept);
    if (databaseKept)
        QCOMPARE(ServerFixture::clientsDigest(database), before);
}

void TestRestore::undoOfADatabaseUsedSince_data() {
    QTest::addColumn<bool>("answerYes");
    QTest::newRow("non") << false;
    QTest::newRow("oui") << true;
}

// "Annuler la dernière restauration" over a database used since its restore
// asks first, "non" preselected; "non" leaves the database as it is.
void TestRestore::undoOfADatabaseUsedSince() {
    QFETCH(bool, answerYes);
    const QString database = ServerFixture::freshPath(QStringLiteral("restore_undone.fdb"));
    ServerFixture::createDatabase(database, 40);
    const QString before = ServerFixture::clientsDigest(database);
    TFormSaveRestore window;
    prepare(window, database);
    window.ui()->FilenameEditRestore->setText(gbkFile);
    ModalDialog<TShowMessageForm> restored(
        [](TShowMessageForm& form) { form.findChild<QPushButton*>("Valider")->click(); }, 120000);
    window.ui()->ButtonRestore->click();
    QVERIFY2(restored.handled(), qPrintable(restored.failure()));
    // This committed change is what makes the database count as used since its restore, so that
    // the undo asks its question.
    ServerFixture::isql(database, QStringLiteral("DELETE FROM CLIENTS WHERE ID <= 3;\nCOMMIT;\n"));
    const QString used = ServerFixture::clientsDigest(database);

    QString question;
    bool nonPreselected = false;
    QString outcome;
    // Declared out here so that they outlive the question's handler, which creates one of them.
    // The outcome of "oui" comes in the same type of form as the question, so a handler set up for
    // it beforehand could catch the question instead.
    std::unique_ptr<ModalDialog<TShowMessageForm>> done;
    std::unique_ptr<ModalDialog<QMessageBox>> refused;
    ModalDialog<TShowMessageForm> asked([&](TShowMessageForm& form) {
        question = shownText(form);
        nonPreselected = form.findChild<QRadioButton*>("RadioNon")->isChecked();
        if (answerYes) {
            form.findChild<QRadioButton*>("RadioOui")->click();
            done = std::make_unique<ModalDialog<TShowMessageForm>>(
                [&](TShowMessageForm& box) {
                    outcome = shownText(box);
                    box.findChild<QPushButton*>("Valider")->click();
                },
                120000);
        } else {
            // A refusal comes as a message box, not as the program's own form. "non" needs no
            // click on its button, as it is expected to be preselected.
            refused = std::make_unique<ModalDialog<QMessageBox>>([&](QMessageBox& box) {
                outcome = box.text();
                box.button(QMessageBox::Ok)->click();
            });
        }
        // Comes last: closing the question lets the undo go on, and the handler for its outcome
        // must be waiting by then.
        form.findChild<QPushButton*>("Valider")->click();
    });
    window.ui()->ButtonUndo->click();
    QVERIFY2(asked.handled(), qPrintable(asked.failure()));
    QVERIFY(nonPreselected);
    // Compared only up to "(le ", as what follows changes with each run.
    QVERIFY2(question.startsWith("La base " + database + " du serveur " + ServerFixture::server() +
                                 " a servi depuis sa dernière restauration (le "),
             qPrintable(question));
    if (answerYes) {
        // The pointer is tested before use because it stays null unless the question's handler
        // took the "oui" branch.
        QVERIFY2(done && done->handled(), qPrintable(done ? done->failure() : "no outcome"));
        QCOMPARE(outcome,
                 QStringLiteral("la base est remise comme avant la dernière restauration"));
        QCOMPARE(ServerFixture::clientsDigest(database), before);
    } else {
        QVERIFY2(refused && refused->handled(),
                 qPrintable(refused ? refused->failure() : "no outcome"));
        QVERIFY2(
            outcome.startsWith("Annulation de la restauration abandonnée : la base " + database),
            qPrintable(outcome));
        // Compared with the digest taken after the deletion: neither the restored rows nor the
        // earlier database may have come back.
        QCOMPARE(ServerFixture::clientsDigest(database), used);
    }
}

QTEST_MAIN(TestRestore)
#include "tst_restore.moc"
