// The main window remembers the server, the database, the restore folder and
// the backup target of the user from one run to the next.
#include "ModalDialog.h"
#include "app/FilenameEdit.h"
#include "app/SaveRestoreU.h"
#include "ui_SaveRestoreU.h"
#include "utils/FonctionsUtiles.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QSettings>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "EnvironmentScope.h"
#include "FileSizeLimit.h"
#include "TestFiles.h"

#include <memory>
#include <optional>
#include <vector>

namespace {

// Marks an environment variable that a table row leaves unset.
const QString Unset = EnvironmentScope::Unset;

// The four remembered values, as the window shows them.
struct Shown {
    QString server;
    QString database;
    // The folder in which the browse dialog opens, not the text of the restore box, which is not
    // remembered.
    QString restoreFolder;
    QString backupTarget;
};

Shown shownBy(const TFormSaveRestore& window) {
    const auto* ui = window.ui();
    // The values must stand in the order of the fields of Shown: with four strings, a swap would
    // compile without a word.
    return {ui->EditServeur->text(), ui->EditBaseName->text(),
            ui->FilenameEditRestore->initialDir(), ui->FilenameEditSave->text()};
}

// What the window shows when nothing is remembered: its design values.
const Shown Design{QStringLiteral("localhost"), QString(), QString(), QString()};

// The value as stored for this program; "(none)" when absent or empty.
QString stored(const char* name) {
    return QString::fromStdString(ReadAppSetting(true, name, "(none)"));
}

// Types the text key by key; keyClicks() takes Latin-1 only.
void typeInto(QLineEdit* edit, const QString& text) {
    // Cleared first, so the new text replaces the old one. The edit then receives key events as
    // from a user and inserts the text each carries; the key code does not matter.
    edit->clear();
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

using TestFiles::writeChecked;

// Closes and notes every modal window that comes up while it lives: loading
// and saving the settings must never show one.
class ModalWatch {
public:
    // A modal window runs its own event loop, in which this timer still fires. The watch thus
    // works even while the constructor or destructor of the main window is held up by a dialog,
    // and closes it so that the test does not hang.
    ModalWatch() {
        FTimer.setInterval(20);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            // One window for each tick: with several on top of each other, the next one becomes
            // active and is closed 20 ms later.
            if (QWidget* modal = QApplication::activeModalWidget()) {
                // The class name is kept so that a failed comparison with the empty list tells
                // which window came up.
                FSeen << QString::fromLatin1(modal->metaObject()->className());
                modal->close();
            }
        });
        FTimer.start();
    }
    QStringList seen() const { return FSeen; }

private:
    QTimer FTimer;
    QStringList FSeen;
};

} // namespace

// Each test and data row has its own home and configuration folders, so no stored value passes
// from one to another. Within a test, destroying a window and building a new one stands for the
// end of one run and the start of the next.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstStartShowsTheDesignValues();
    void valuesComeBackAtTheNextStart_data();
    void valuesComeBackAtTheNextStart();
    void emptyServerComesBackAsLocalhost();
    void verifyBoxComesBack();
    void otherEntriesAreNotRemembered();
    void browsedDatabaseKeepsItsQuotes();
    void restoreDialogOpensWhereTheLastFileWasChosen();
    void valueThatIsNotTextStopsTheLoading_data();
    void valueThatIsNotTextStopsTheLoading();
    void failedWriteStopsTheSaving();
    void anotherUserStartsWithTheDefaults_data();
    void anotherUserStartsWithTheDefaults();

private:
    // Replaces "@" in `text` with the temporary folder.
    QString here(QString text) const { return text.replace(QLatin1Char('@'), FTemp->path()); }
    // Below the folder that XDG_CONFIG_HOME names in init(), in a file called after this test
    // program.
    QString settingsFile() const { return here("@/config/software/tst_settings.ini"); }
    // Chooses `path` in the browse dialog of `box`; returns what went wrong.
    QString browse(TFilenameEdit* box, const QString& path, QString* openedIn = nullptr);

    // Optional so that each test can have a new folder: emplace() makes one and reset() deletes it
    // with its content.
    std::optional<QTemporaryDir> FTemp;
    EnvironmentScope FEnvironment;
};

void TestSettings::init() {
    FTemp.emplace();
    QVERIFY(FTemp->isValid());
    // The quoting test gets its blank from a folder name of its own; one in the temporary path
    // would blur what is being tested.
    QVERIFY(!FTemp->path().contains(QLatin1Char(' ')));
    // Only the home is made. The configuration folder is left out on purpose, since
    // firstStartShowsTheDesignValues() checks that it does not exist yet.
    QVERIFY(QDir(FTemp->path()).mkpath("home"));
    // Both are set before a test builds a window, because the constructor already loads the stored
    // values.
    FEnvironment.set("HOME", here("@/home"));
    FEnvironment.set("XDG_CONFIG_HOME", here("@/config"));
}

void TestSettings::cleanup() {
    // The environment goes back first, so it does not point to a folder that has been deleted.
    FEnvironment.restore();
    FTemp.reset();
}

// Prepares the answer, then clicks the browse button; the click returns once the dialog is closed.
// The window has to be shown for the mouse click. An empty result means the dialog came and was
// answered.
QString TestSettings::browse(TFilenameEdit* box, const QString& path, QString* openedIn) {
    ModalDialog<QFileDialog> modal([&](QFileDialog& dialog) {
        // Read before a path is typed, so it is the folder the dialog chose by itself.
        if (openedIn != nullptr)
            *openedIn = dialog.directory().absolutePath();
        // "fileNameEdit" is the object name inside Qt's own file dialog. A native dialog of the
        // desktop has no such child, so the box must use Qt's.
        dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        // accept() is protected in QFileDialog and public in QDialog.
        static_cast<QDialog&>(dialog).accept();
    });
    QTest::mouseClick(box->browseButton(), Qt::LeftButton);
    return modal.failure();
}

// A macro because QCOMPARE returns from the function it stands in: this way a mismatch ends the
// test itself and is reported at its line. Neither argument may be called shown, as the local
// variable would hide it.
#define COMPARE_SHOWN(window, expected)                                                            \
    do {                                                                                           \
        const Shown shown = shownBy(window);                                                       \
        QCOMPARE(shown.server, (expected).server);                                                 \
        QCOMPARE(shown.database, (expected).database);                                             \
        QCOMPARE(shown.restoreFolder, (expected).restoreFolder);                                   \
        QCOMPARE(shown.backupTarget, (expected).backupTarget);                                     \
    } while (false)

// Nothing is created before the window goes away; then the four values are
// written, whether backups are verified, and the recipients file of
// encrypted backups.
void TestSettings::firstStartShowsTheDesignValues() {
    ModalWatch watch;
    // Held by pointer so that the test decides when the window is destroyed, which is when the
    // values are written.
    auto window = std::make_unique<TFormSaveRestore>();
    window->show();
    COMPARE_SHOWN(*window, Design);
    QVERIFY(!QFileInfo::exists(here("@/config")));

    window.reset();
    QCOMPARE(stored("server"), QStringLiteral("localhost"));
    // A new QSettings reads the file as written. The keys come in character order, upper case
    // before lower, which is why "baseSave" precedes "basename".
    QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat).allKeys(),
             QStringList({"FilenameEditRestoreInitialDir", "baseSave", "basename",
                          "recipientsFile", "server", "verifySave"}));
    QCOMPARE(watch.seen(), QStringList());
}

void TestSettings::valuesComeBackAtTheNextStart_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("restoreFolder");
    QTest::addColumn<QString>("backupTarget");

    QTest::newRow("plain") << "db.example"
                           << "/data/base.fdb"
                           << "/backups/"
                           << "/backups/base.gbz";
    // Blanks at either end are the hard part: an INI reader drops them unless the value was
    // written in quotes.
    QTest::newRow("blanks kept untrimmed") << " db example "
                                           << "  /data/my base.fdb "
                                           << "/my backups/ "
                                           << " /my backups/base.gbk";
    // In an INI file a bare comma separates the items of a list and a semicolon starts a comment,
    // so these values come back whole only if they were escaped or quoted when saved.
    QTest::newRow("accents, quotes and commas") << "serveur-é"
                                                << "\"/données/base, 2.fdb\""
                                                << "/sauvé/"
                                                << "/sauvé/a;b=c.gbz";
}

void TestSettings::valuesComeBackAtTheNextStart() {
    QFETCH(QString, server);
    QFETCH(QString, database);
    QFETCH(QString, restoreFolder);
    QFETCH(QString, backupTarget);
    const Shown typed{server, database, restoreFolder, backupTarget};

    auto window = std::make_unique<TFormSaveRestore>();
    window->show();
    typeInto(window->ui()->EditServeur, server);
    typeInto(window->ui()->EditBaseName->lineEdit(), database);
    typeInto(window->ui()->FilenameEditSave, backupTarget);
    // Set directly because no box shows this folder; in use it follows from the file chosen in the
    // dialog.
    window->ui()->FilenameEditRestore->setInitialDir(restoreFolder);
    // Checked before the restart as well, so that a mismatch afterwards must come from saving or
    // loading and not from the typing.
    COMPARE_SHOWN(*window, typed);
    window->close();
    // Destroyed before the next window is built. Assigning the new one directly would run its
    // constructor first, and it would load the values before the old window had saved them.
    window.reset();

    // Not shown: the stored values have to be in place as soon as the constructor returns.
    window = std::make_unique<TFormSaveRestore>();
    COMPARE_SHOWN(*window, typed);
}

// Three runs: the first stores a name, the second clears it, the third must show the default. The
// first is needed to prove that the empty value really replaces an older one.
void TestSettings::emptyServerComesBackAsLocalhost() {
    auto window = std::make_unique<TFormSaveRestore>();
    window->show();
    typeInto(window->ui()->EditServeur, "db.example");
    window.reset();

    window = std::make_unique<TFormSaveRestore>();
    window->ui()->EditServeur->clear();
    window.reset();
    // An absent key would give an invalid QVariant, so this tells an empty value that was stored
    // from none at all.
    QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat).value("server"), QVariant(QString()));

    window = std::make_unique<TFormSaveRestore>();
    QCOMPARE(window->ui()->EditServeur->text(), QStringLiteral("localhost"));
}

// The user name, the password, the restore box's own text, the no-index
// choice and the page shown start as designed at every run.
void TestSettings::otherEntriesAreNotRemembered() {
    auto window = std::make_unique<TFormSaveRestore>();
    const auto* ui = window->ui();
    // Taken from a fresh window, so the test does not repeat the design value.
    const QString password = ui->EditPass->text();
    window->show();
    typeInto(ui->EditUser, "someone");
    typeInto(ui->EditPass, "secret");
    typeInto(ui->FilenameEditRestore->lineEdit(), "/backups/base.gbz");
    {
        // Checked as if the master code and the confirmation had been given.
        const QSignalBlocker noQuestions(ui->CheckBoxNoIndex);
        ui->CheckBoxNoIndex->setChecked(true);
    }
    ui->PageControl1->setCurrentWidget(ui->TabSheetUser);
    window.reset();

    window = std::make_unique<TFormSaveRestore>();
    // The old pointer died with the first window and must be fetched again.
    ui = window->ui();
    QCOMPARE(ui->EditUser->text(), QStringLiteral("sysdba"));
    QCOMPARE(ui->EditPass->text(), password);
    QCOMPARE(ui->FilenameEditRestore->text(), QString());
    QVERIFY(!ui->CheckBoxNoIndex->isChecked());
    QCOMPARE(ui->PageControl1->currentWidget(), ui->TabSheetRestore);
    // The same six keys as after a first start: nothing that was typed here added an entry.
    QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat).allKeys().size(), 6);
}

// Goes both ways, because an unchecked box is stored as "0" and not by leaving the key out;
// otherwise an earlier "1" would stay in force.
void TestSettings::verifyBoxComesBack() {
    auto window = std::make_unique<TFormSaveRestore>();
    QVERIFY(!window->ui()->CheckBoxVerify->isChecked());
    window->ui()->CheckBoxVerify->setChecked(true);
    window.reset();
    QCOMPARE(stored("verifySave"), QStringLiteral("1"));

    window = std::make_unique<TFormSaveRestore>();
    QVERIFY(window->ui()->CheckBoxVerify->isChecked());
    window->ui()->CheckBoxVerify->setChecked(false);
    window.reset();
    QCOMPARE(stored("verifySave"), QStringLiteral("0"));
}

void TestSettings::browsedDatabaseKeepsItsQuotes() {
    const QString database = here("@/with blank/base.fdb");
    // The dialog is asked for a file that exists; its content plays no part.
    writeChecked(database, "");
    const QString quoted = QLatin1Char('"') + database + QLatin1Char('"');

    auto window = std::make_unique<TFormSaveRestore>();
    window->show();
    const QString failure = browse(window->ui()->EditBaseName, database);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The blank in the folder name makes the box put quotes round the path. They are part of its
    // text, so they have to be stored and loaded with it.
    QCOMPARE(window->ui()->EditBaseName->text(), quoted);
    window.reset();
    QCOMPARE(stored("basename"), quoted);

    window = std::make_unique<TFormSaveRestore>();
    QCOMPARE(window->ui()->EditBaseName->text(), quoted);
}

void TestSettings::restoreDialogOpensWhereTheLastFileWasChosen() {
    const QString folder = here("@/my backups/");
    writeChecked(folder + "base.gbz", "");
    QVERIFY(QDir(FTemp->path()).mkpath("elsewhere"));

    auto window = std::make_unique<TFormSaveRestore>();
    window->show();
    // A different folder that exists, so that the one stored at the end can only come from the
    // file chosen.
    window->ui()->FilenameEditRestore->setInitialDir(here("@/elsewhere"));
    QString failure = browse(window->ui()->FilenameEditRestore, folder + "base.gbz");
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    window.reset();
    // The folder of the chosen file, with its final slash: ".../my backups/base.gbz" leaves
    // ".../my backups/".
    QCOMPARE(stored("FilenameEditRestoreInitialDir"), folder);

    window = std::make_unique<TFormSaveRestore>();
    window->show();
    QCOMPARE(window->ui()->FilenameEditRestore->text(), QString());
    QString openedIn;
    failure = browse(window->ui()->FilenameEditRestore, folder + "base.gbz", &openedIn);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // absolutePath() has no final slash, unlike the stored folder, so one is added for the
    // comparison.
    QCOMPARE(openedIn + QLatin1Char('/'), folder);
}

// "loaded" counts the values read before the failing one, which is also the number of boxes that
// must differ from the design.
void TestSettings::valueThatIsNotTextStopsTheLoading_data() {
    QTest::addColumn<QString>("failing");
    QTest::addColumn<int>("loaded");

    // The values are read in this order; those before the failing one are set.
    QTest::newRow("server") << "server" << 0;
    QTest::newRow("basename") << "basename" << 1;
    QTest::newRow("FilenameEditRestoreInitialDir") << "FilenameEditRestoreInitialDir" << 2;
    QTest::newRow("baseSave") << "baseSave" << 3;
}

void TestSettings::valueThatIsNotTextStopsTheLoading() {
    QFETCH(QString, failing);
    QFETCH(int, loaded);

    QByteArray content = "[General]\n";
    const QStringList names{"server", "basename", "FilenameEditRestoreInitialDir", "baseSave"};
    // QSettings reads a value with a bare comma, such as "a, b", as a list and not as text. With
    // "basename" failing, the server still comes from the file and the three other values keep
    // their design.
    for (const QString& name : names)
        content +=
            name.toUtf8() + (name == failing ? "=a, b\n" : "=stored " + name.toUtf8() + "\n");
    writeChecked(settingsFile(), content);

    const Shown fromStore{"stored server", "stored basename",
                          "stored FilenameEditRestoreInitialDir", "stored baseSave"};
    const Shown expected{loaded > 0 ? fromStore.server : Design.server,
                         loaded > 1 ? fromStore.database : Design.database,
                         loaded > 2 ? fromStore.restoreFolder : Design.restoreFolder,
                         loaded > 3 ? fromStore.backupTarget : Design.backupTarget};

    ModalWatch watch;
    TFormSaveRestore window;
    COMPARE_SHOWN(window, expected);
    // The timer of the watch needs a running event loop. 100 ms give it several ticks of 20 ms,
    // enough to catch a dialog that opens late.
    QTest::qWait(100);
    QCOMPARE(watch.seen(), QStringList());
}

// A value that cannot be stored (the disk has no room for it) ends the
// saving there, without a word: the values after it keep their old text.
void TestSettings::failedWriteStopsTheSaving() {
    writeChecked(settingsFile(), "[General]\nserver=old\nbasename=old\n"
                                 "FilenameEditRestoreInitialDir=/old/\nbaseSave=old\n");
    // 4010 characters, so this one value is longer than the 1000 bytes allowed below.
    const QString longPath = "/data/" + QString(4000, QLatin1Char('d')) + ".fdb";

    ModalWatch watch;
    auto window = std::make_unique<TFormSaveRestore>();
    window->ui()->EditServeur->setText("new");
    window->ui()->EditBaseName->setText(longPath);
    window->ui()->FilenameEditRestore->setInitialDir("/new/");
    window->ui()->FilenameEditSave->setText("new");
    {
        // The file with the new server and the old values stays under 1000 bytes and is written;
        // adding the long path exceeds the limit. The two later values would fit by themselves, so
        // finding them old proves that the saving stopped there.
        FileSizeLimit nearlyFull(1000);
        QVERIFY(nearlyFull.active());
        // Destroyed inside the block, so the limit holds for the saving and is gone before the
        // file is read back.
        window.reset();
    }

    QCOMPARE(stored("server"), QStringLiteral("new"));
    QCOMPARE(stored("basename"), QStringLiteral("old"));
    QCOMPARE(stored("FilenameEditRestoreInitialDir"), QStringLiteral("/old/"));
    QCOMPARE(stored("baseSave"), QStringLiteral("old"));
    QCOMPARE(watch.seen(), QStringList());
}

void TestSettings::anotherUserStartsWithTheDefaults_data() {
    QTest::addColumn<QString>("firstHome");
    QTest::addColumn<QString>("firstConfig");
    QTest::addColumn<QString>("otherHome");
    QTest::addColumn<QString>("otherConfig");

    QTest::newRow("another XDG_CONFIG_HOME") << "@/home"
                                             << "@/config"
                                             << "@/home"
                                             << "@/other-config";
    // Without XDG_CONFIG_HOME the configuration folder is derived from HOME, so here the two homes
    // alone tell the users apart.
    QTest::newRow("another home") << "@/home" << Unset << "@/other-home" << Unset;
}

void TestSettings::anotherUserStartsWithTheDefaults() {
    QFETCH(QString, firstHome);
    QFETCH(QString, firstConfig);
    QFETCH(QString, otherHome);
    QFETCH(QString, otherConfig);
    const Shown typed{"db.example", "/data/base.fdb", "/backups/", "/backups/base.gbz"};

    // The environment is changed before the window is built, because the constructor loads. It
    // stays so afterwards, and the window saves to whatever folder is set when it is destroyed.
    const auto runAs = [&](const QString& home, const QString& config) {
        FEnvironment.set("HOME", here(home));
        FEnvironment.set("XDG_CONFIG_HOME", here(config));
        return std::make_unique<TFormSaveRestore>();
    };
    auto window = runAs(firstHome, firstConfig);
    window->ui()->EditServeur->setText(typed.server);
    window->ui()->EditBaseName->setText(typed.database);
    window->ui()->FilenameEditRestore->setInitialDir(typed.restoreFolder);
    window->ui()->FilenameEditSave->setText(typed.backupTarget);
    // Has to come before the next runAs(), which changes the environment first: a window still
    // alive then would save the first user's values into the other user's file.
    window.reset();

    window = runAs(otherHome, otherConfig);
    COMPARE_SHOWN(*window, Design);
    window.reset();

    // The first user's values are still there for the first user.
    window = runAs(firstHome, firstConfig);
    COMPARE_SHOWN(*window, typed);
}

// A plain QApplication is enough here. Its name, taken from the executable, gives the settings
// file its name.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
