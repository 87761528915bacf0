// The "Sans index" box: guarded by the master code and a confirmation, and
// sent to the server as a restore without indexes.
#include "ModalDialog.h"
#include "ServerFixture.h"
#include "app/SaveRestoreU.h"
#include "dialogs/FormPassU.h"
#include "dialogs/FormShowMessage.h"
#include "dialogs/PasswordHash.h"
#include "ui_SaveRestoreU.h"
#include "utils/FonctionsUtiles.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Used twice: hashed into the settings file by initTestCase(), and typed in clear into the
// password window.
const QString TestCode = QStringLiteral("code-de-test-31415");

// What the user does in the password window.
enum class PasswordStep { Cancel, RightCode, WrongThenCancel };

// What a check of the box showed.
struct Outcome {
    // Stays false when the confirmation does not open, which is the expected result when the
    // password step fails.
    bool questionAsked = false;
    QString errorText;
};

// Plays one attempt to check the box, through the password window, the confirmation and the error
// box. The outcome is not reset, so each attempt needs its own object.
class NoIndexUser {
public:
    NoIndexUser(PasswordStep step, bool answerYes) : step(step), answerYes(answerYes) {}

    void check(TFormSaveRestore& form) {
        // The watchers have to exist before the click on the box, because the windows open while
        // that click is still being handled.
        ModalDialog<TFormPass> password([this](TFormPass& dialog) { answerPassword(dialog); });
        ModalDialog<TShowMessageForm> question([this](TShowMessageForm& dialog) {
            outcome.questionAsked = true;
            // "Non" is preselected, so answering no is just a click on "Valider".
            QVERIFY(dialog.findChild<QRadioButton*>("RadioNon")->isChecked());
            if (answerYes)
                dialog.findChild<QRadioButton*>("RadioOui")->click();
            dialog.findChild<QPushButton*>("Valider")->click();
        });
        // The refusal of a wrong code is a QMessageBox too. Watching for the final error now would
        // catch that one instead, so in this case answerPassword() starts the watch after the
        // refusal.
        if (step != PasswordStep::WrongThenCancel)
            watchErrorBox();
        form.ui()->CheckBoxNoIndex->click();
        // Only the password window is required here. Whether the confirmation came is left to the
        // outcome, since some cases expect none.
        QVERIFY2(password.handled(), qPrintable(password.failure()));
    }

    const Outcome& result() const { return outcome; }

private:
    void answerPassword(TFormPass& form) {
        auto* edit = form.findChild<QLineEdit*>("EditPasse");
        if (step == PasswordStep::WrongThenCancel) {
            // The refusal opens from inside the click on "Valider", with the password window still
            // open beneath it, so its watcher is nested in the answer to that window.
            ModalDialog<QMessageBox> refusal([](QMessageBox& box) {
                QCOMPARE(box.text(), QStringLiteral("Mot de passe incorrect"));
                box.button(QMessageBox::Ok)->click();
            });
            edit->setText(QStringLiteral("mauvais"));
            form.findChild<QPushButton*>("Valider")->click();
            QVERIFY2(refusal.handled(), qPrintable(refusal.failure()));
            // A wrong code empties the field and leaves the window open, so it can still be
            // cancelled below.
            QVERIFY(edit->text().isEmpty());
            watchErrorBox();
        }
        if (step == PasswordStep::RightCode) {
            edit->setText(TestCode);
            form.findChild<QPushButton*>("Valider")->click();
        } else {
            form.findChild<QPushButton*>("Annuler")->click();
        }
    }

    // On the path where the box ends up checked no error box comes, and errorText keeps its empty
    // value.
    void watchErrorBox() {
        errorBox = std::make_unique<ModalDialog<QMessageBox>>(
            [this](QMessageBox& box) {
                outcome.errorText = box.text();
                box.button(QMessageBox::Ok)->click();
            },
            2000);
    }

    PasswordStep step;
    bool answerYes;
    Outcome outcome;
    // Held as a member because the watch must outlast watchErrorBox(), and the moment it starts
    // depends on the step.
    std::unique_ptr<ModalDialog<QMessageBox>> errorBox;
};

} // namespace

class TestNoIndex : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void stateTable_data();
    void stateTable();
    void uncheckingAsksNothing();
    void restoreWithoutIndexes();

private:
    QTemporaryDir settings;
};

// Writes the hash of the test code where the program looks for its settings. This must come before
// any slot types the code, or RightCode would not match.
void TestNoIndex::initTestCase() {
    QVERIFY(settings.isValid());
    // The master code of this machine is the test's own.
    const QString file =
        settings.filePath(QStringLiteral("software/") + QString::fromStdString(GetExeName(false)) +
                          QStringLiteral(".ini"));
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QFile ini(file);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[General]\nMasterCode=\"" +
              QByteArray::fromStdString(hashPassword(TestCode.toStdString())) + "\"\n");
    // Closing writes out what is still buffered, before a form can read the file.
    ini.close();
    qputenv("SAVERESTORE_SYSCONFDIR", settings.path().toUtf8());
}

void TestNoIndex::stateTable_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<bool>("questionAsked");
    QTest::addColumn<bool>("checked");

    // The answer is "oui" although no confirmation should open: if one did, the box would end up
    // checked and the row would fail. The step travels as an int and is cast back in stateTable().
    QTest::newRow("password cancelled") << int(PasswordStep::Cancel) << true << false << false;
    QTest::newRow("password refused, then cancelled")
        << int(PasswordStep::WrongThenCancel) << true << false << false;
    QTest::newRow("answer non") << int(PasswordStep::RightCode) << false << true << false;
    QTest::newRow("answer oui") << int(PasswordStep::RightCode) << true << true << true;
}

void TestNoIndex::stateTable() {
    QFETCH(int, step);
    QFETCH(bool, answerYes);
    QFETCH(bool, questionAsked);
    QFETCH(bool, checked);

    TFormSaveRestore form;
    form.show();
    NoIndexUser user(PasswordStep(step), answerYes);
    user.check(form);
    const Outcome& outcome = user.result();
    QCOMPARE(outcome.questionAsked, questionAsked);
    QCOMPARE(form.ui()->CheckBoxNoIndex->isChecked(), checked);
    // Each way of not finishing gives the same message, whether the password was cancelled or
    // refused or the answer was "non".
    QCOMPARE(outcome.errorText, checked ? QString() : QStringLiteral("sans index annulé."));
}

void TestNoIndex::uncheckingAsksNothing() {
    TFormSaveRestore form;
    form.show();
    NoIndexUser user(PasswordStep::RightCode, true);
    user.check(form);
    QVERIFY(form.ui()->CheckBoxNoIndex->isChecked());

    bool anyWindow = false;
    // Watches for the base class QDialog rather than one particular window, so that a message box
    // would be caught as well.
    ModalDialog<QDialog> nothing(
        [&](QDialog& dialog) {
            anyWindow = true;
            dialog.reject();
        },
        500);
    form.ui()->CheckBoxNoIndex->click();
    // Longer than the 500 given to the watcher, so its whole span is over before the result is
    // read.
    QTest::qWait(700);
    QVERIFY(!anyWindow);
    QVERIFY(!form.ui()->CheckBoxNoIndex->isChecked());
}

// Whether the index of CLIENTS on DESIGNATION is active.
static QString designationIndex(const QString& database) {
    // A null flag in RDB$INDICES also means an active index, hence COALESCE: "0" is active, "1" is
    // inactive. isql prints a heading above the value, so only the last line of the trimmed output
    // is kept.
    return ServerFixture::isql(database,
                               QStringLiteral("SELECT COALESCE(RDB$INDEX_INACTIVE, 0) FROM "
                                              "RDB$INDICES WHERE RDB$INDEX_NAME = "
                                              "'CLIENTS_DESIGNATION';\n"))
        .trimmed()
        .split(QLatin1Char('\n'))
        .last()
        .trimmed();
}

// Backs up a filled database with gbak, then restores that one backup three times through the same
// form: twice with the box checked, once without.
void TestNoIndex::restoreWithoutIndexes() {
    SERVER_FIXTURE_REQUIRED();
    ServerFixture::useServerWritableDataHome(QStringLiteral("noindex-data"));
    const QString source = ServerFixture::freshPath(QStringLiteral("noindex_source.fdb"));
    ServerFixture::createDatabase(source, 200);
    const QString backup = ServerFixture::freshPath(QStringLiteral("noindex.gbk"));
    ServerFixture::gbakBackup(source, backup);
    const QString target = ServerFixture::freshPath(QStringLiteral("noindex_target.fdb"));

    TFormSaveRestore form;
    form.show();
    form.ui()->EditServeur->setText(ServerFixture::server());
    form.ui()->EditUser->setText(ServerFixture::user());
    form.ui()->EditPass->setText(ServerFixture::password());
    form.ui()->EditBaseName->setText(target);
    form.ui()->FilenameEditRestore->setText(backup);
    auto restore = [&] {
        ModalDialog<TShowMessageForm> done(
            [](TShowMessageForm& dialog) { dialog.findChild<QPushButton*>("Valider")->click(); },
            60000);
        form.ui()->ButtonRestore->click();
        // A failure here leaves only the lambda, so the comparisons after the call still run.
        QVERIFY2(done.handled(), qPrintable(done.failure()));
    };

    NoIndexUser user(PasswordStep::RightCode, true);
    user.check(form);
    // The second round restores over the database made by the first, and shows that the box stays
    // checked and still takes effect without a new password.
    for (int round = 0; round < 2; ++round) {
        restore();
        QVERIFY(form.ui()->CheckBoxNoIndex->isChecked());
        QCOMPARE(designationIndex(target), QStringLiteral("1"));
        // Leaving the index inactive must not change the rows.
        QCOMPARE(ServerFixture::clientsDigest(target), ServerFixture::clientsDigest(source));
    }

    form.ui()->CheckBoxNoIndex->click();
    restore();
    // The backup is the same one, so the inactive index of the earlier rounds came from the box
    // and not from the file.
    QCOMPARE(designationIndex(target), QStringLiteral("0"));
}

QTEST_MAIN(TestNoIndex)
#include "tst_noindex.moc"
