/*
 * Works the password dialog the way a user would and checks its look, its answers and the settings
 * behind it. AskPassword blocks until the dialog closes, so each modal test first creates a
 * ModalDialog whose handler acts from inside that loop and stores what it sees in locals, which
 * are checked after the call returns. A refused entry opens a message box on top, handled by
 * refuse() with a second, nested ModalDialog. The master code comes from an INI file in a
 * temporary folder, which useMachineSettings() has to write before the dialog opens.
 */
#include "ModalDialog.h"
#include "dialogs/FormPassU.h"
#include "dialogs/PasswordHash.h"
#include "utils/SystemSettings.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "ShowCounter.h"

namespace {

// The tests' own master code; the shipped one is not known to them.
const QString TestCode = QStringLiteral("271828");

// Searches the children at any depth by object name and type. A child of another type counts as
// not found, and qFatal then aborts the whole program, so callers can use the pointer without a
// null check.
template <class W> W* control(QWidget& form, const char* name) {
    W* found = form.findChild<W*>(QString::fromLatin1(name));
    if (found == nullptr) {
        qFatal("no control named %s", name);
    }
    return found;
}

QLineEdit* passwordBox(QWidget& form) {
    return control<QLineEdit>(form, "EditPasse");
}

// The application has no focus widget while none of its windows is active. The empty string then
// fails the name comparison in the test instead of crashing it.
QString focusedName() {
    QWidget* focused = QApplication::focusWidget();
    return focused != nullptr ? focused->objectName() : QString();
}

// What the refusal box showed, and the password dialog right after it.
struct Refusal {
    QString text;
    QString title;
    // Starts at a value the tests do not expect, as openAfter does, so a Refusal that was not
    // filled in cannot pass the checks.
    QMessageBox::Icon icon = QMessageBox::Critical;
    QMessageBox::StandardButtons buttons;
    QString boxAfter;
    QString focusAfter;
    bool openAfter = false;
};

// Presses `press` on the dialog, expecting the refusal box, and reads it.
Refusal refuse(TFormPass& form, const std::function<void()>& press, QString& failure) {
    Refusal seen;
    // Has to exist before press() runs, because the press returns only once the box has closed.
    // The handler reads everything before the click on Ok, which ends the box.
    ModalDialog<QMessageBox> box([&](QMessageBox& shown) {
        seen.text = shown.text();
        seen.title = shown.windowTitle();
        seen.icon = shown.icon();
        seen.buttons = shown.standardButtons();
        shown.button(QMessageBox::Ok)->click();
    });
    press();
    // A success leaves the string alone, so several calls can share one string and an earlier
    // failure survives until the final check.
    if (!box.handled()) {
        failure = box.failure();
    }
    // The window system gives the dialog back its activation afterwards;
    // the control that then holds the focus is the window's focus widget.
    seen.boxAfter = passwordBox(form)->text();
    seen.focusAfter = form.focusWidget() != nullptr ? form.focusWidget()->objectName() : QString();
    seen.openAfter = form.isVisible();
    return seen;
}

} // namespace

// One temporary folder serves all the tests, and useMachineSettings() overwrites the same file in
// it each time. A test has to write the settings it needs and cannot count on what an earlier one
// left there.
class TestFormPassU : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Points the machine-wide settings at a folder of the test's with this
    // MasterCode line (none at all for the empty string).
    void useMachineSettings(const QByteArray& masterCodeLine);
    QString machineSettingsFile() const;

private slots:
    void initTestCase();
    void cleanup();
    void windowSettings();
    void entries_data();
    void entries();
    void keyboard_data();
    void keyboard();
    void refusedEntryLeavesAnEmptyFocusedBox();
    void masterCodeSetting();
    void adminSetsANewCode();
};

// A failure here makes Qt Test skip the test functions, which need the folder for their settings
// file.
void TestFormPassU::initTestCase() {
    QVERIFY(m_dir.isValid());
}

// Qt Test calls this after each test function and each data row, failed ones included.
// masterCodeSetting() relies on it, since it begins by checking that the variable is not set.
void TestFormPassU::cleanup() {
    qunsetenv("SAVERESTORE_SYSCONFDIR");
}

// The file takes the name of the running executable: a program called abc reads software/abc.ini.
// adminSetsANewCode() passes the same name to the script, so that both work on one file.
QString TestFormPassU::machineSettingsFile() const {
    return m_dir.filePath(QStringLiteral("software/%1.ini")
                              .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
}

// Truncating drops the line of the previous call. "MasterCode=" gives a key with an empty value,
// while an empty argument gives a file without the key, and the tests expect different results
// from the two. Closing the file flushes it before anything can read it.
void TestFormPassU::useMachineSettings(const QByteArray& masterCodeLine) {
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("software"))));
    QFile file(machineSettingsFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[General]\n" + masterCodeLine + "\n");
    file.close();
    qputenv("SAVERESTORE_SYSCONFDIR", m_dir.path().toLocal8Bit());
}

// Shows the dialog without a modal loop, so the checks can stand in the test function itself. The
// window has to be exposed and active first, as the frame position and the application's focus
// widget depend on that.
void TestFormPassU::windowSettings() {
    TFormPass form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QApplication::setActiveWindow(&form);

    QCOMPARE(form.objectName(), QStringLiteral("FormPass"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Mot de passe"));
    QCOMPARE(form.size(), QSize(454, 186));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    QCOMPARE(form.minimumSize(), QSize(454, 186));
    QCOMPARE(form.maximumSize(), QSize(454, 186));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinMaxButtonsHint));
    QVERIFY(!flags.testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(form.font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(form.font().pixelSize(), 13);
    QCOMPARE(form.backgroundRole(), QPalette::Button);
    // Centres are whole pixels, so rounding can shift them by one in each direction; the sum of
    // both is the 2 allowed below.
    const QPoint offCentre = form.frameGeometry().center() - form.screen()->geometry().center();
    QVERIFY2(offCentre.manhattanLength() <= 2, "the window is not centred on the screen");

    const struct {
        const char* name;
        const char* text;
        QRect place;
    } controls[] = {
        {"LabelMsg", "...", QRect(4, 8, 449, 20)},
        {"SkinLabel2", "Mot de passe ", QRect(64, 92, 102, 17)},
        {"EditPasse", "", QRect(179, 88, 110, 24)},
        {"Valider", "Valider", QRect(96, 139, 85, 30)},
        {"Annuler", "Annuler", QRect(272, 139, 85, 30)},
    };
    for (const auto& c : controls) {
        auto* widget = control<QWidget>(form, c.name);
        // The generic property serves labels, buttons and the line edit alike. For the password
        // box it gives the real content, not the masked display. The comparison is exact, so the
        // blank at the end of SkinLabel2's text counts.
        QCOMPARE(widget->property("text").toString(), QString::fromUtf8(c.text));
        QCOMPARE(widget->geometry(), c.place);
        // QFontInfo describes the font the system really picked, which can differ from the one
        // requested.
        QVERIFY2(QFontInfo(widget->font()).pixelSize() == 13, c.name);
    }
    // Qt dialogs pass Enter on to a default or autoDefault button. With both off, Enter has to
    // reach the dialog by another way, which keyboard() tries from the box and from Valider.
    for (const char* name : {"Valider", "Annuler"}) {
        QVERIFY(!control<QPushButton>(form, name)->isDefault());
        QVERIFY(!control<QPushButton>(form, name)->autoDefault());
    }

    QLineEdit* box = passwordBox(form);
    QCOMPARE(box->echoMode(), QLineEdit::Password);
    // The style sheet property takes a character code, and 42 is the asterisk.
    QVERIFY(box->styleSheet().contains(QStringLiteral("lineedit-password-character: 42")));
    QCOMPARE(box->maxLength(), 32767);
    QCOMPARE(focusedName(), QStringLiteral("EditPasse"));
    QStringList order;
    // Three presses from EditPasse go round the whole tab chain. Ending on EditPasse again shows
    // that nothing but the box and the two buttons takes part in it.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << focusedName();
    }
    QCOMPARE(order, QStringList({"Valider", "Annuler", "EditPasse"}));
    form.done(2);
}

// Each row gives the settings line to write, the password passed to AskPassword, the text entered
// and whether it must be accepted. An empty expected password leaves the master code as the one
// way in.
void TestFormPassU::entries_data() {
    QTest::addColumn<QByteArray>("masterCodeLine");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("accepted");

    // The quotes keep the value whole: the INI format of QSettings splits an unquoted value at its
    // commas, and a hash such as the shipped one contains some.
    const QByteArray code =
        "MasterCode=\"" + QByteArray::fromStdString(hashPassword(TestCode.toStdString())) + "\"";
    const QByteArray none = "MasterCode=";
    const QString blank = QStringLiteral(" ");

    QTest::newRow("master code") << code << "" << TestCode << true;
    // Entry and expected password are equal here, both empty, and the entry must still be refused.
    // A plain comparison of the two would let it through.
    QTest::newRow("empty entry") << code << ""
                                 << "" << false;
    // Entries are not trimmed: a blank on either side makes the code wrong.
    QTest::newRow("blank before the master code") << code << "" << blank + TestCode << false;
    QTest::newRow("blank after the master code") << code << "" << TestCode + blank << false;
    // A partial match is not enough in either direction: 27182 and 2718280 are both refused.
    QTest::newRow("master code cut short") << code << "" << TestCode.chopped(1) << false;
    QTest::newRow("master code with one more digit") << code << "" << TestCode + "0" << false;
    QTest::newRow("expected password") << code << "Plovenart"
                                       << "Plovenart" << true;
    // An expected password does not replace the master code; either of them opens the dialog.
    QTest::newRow("master code, password expected") << code << "Plovenart" << TestCode << true;
    QTest::newRow("case changed") << code << "Plovenart"
                                  << "plovenart" << false;
    QTest::newRow("blanks around") << code << "Plovenart"
                                   << " Plovenart " << false;
    QTest::newRow("other entry") << code << "Plovenart"
                                 << "autre" << false;
    QTest::newRow("empty, password expected") << code << "Plovenart"
                                              << "" << false;
    QTest::newRow("accents exact") << code << "données"
                                   << "données" << true;
    QTest::newRow("accents dropped") << code << "données"
                                     << "donnees" << false;

    QTest::newRow("no master code: nothing unlocks") << none << "" << TestCode << false;
    // Stored code, expected password and entry are all empty, and nothing may be accepted from
    // that.
    QTest::newRow("no master code: empty entry") << none << ""
                                                 << "" << false;
    QTest::newRow("no master code: expected password") << none << "Plovenart"
                                                       << "Plovenart" << true;
    QTest::newRow("no master code: old code") << none << "Plovenart" << TestCode << false;
    // Only a hash counts: a code written in the clear unlocks nothing.
    QTest::newRow("code in the clear")
        << "MasterCode=" + TestCode.toUtf8() << "" << TestCode << false;
    // Without a machine-wide value, the shipped one: not the tests' code.
    QTest::newRow("shipped master code") << QByteArray() << "" << TestCode << false;
}

// Accepted rows need one click, which closes the dialog. Refused rows have to read the message
// box, note that the dialog stayed open, and then leave through Annuler so that AskPassword can
// return.
void TestFormPassU::entries() {
    QFETCH(QByteArray, masterCodeLine);
    QFETCH(QString, expected);
    QFETCH(QString, entry);
    QFETCH(bool, accepted);

    useMachineSettings(masterCodeLine);
    Refusal refusal;
    QString boxFailure;
    bool openAfterFirstTry = false;
    ModalDialog<TFormPass> modal(
        [&](TFormPass& form) {
            passwordBox(form)->setText(entry);
            auto* valider = control<QPushButton>(form, "Valider");
            if (accepted) {
                QTest::mouseClick(valider, Qt::LeftButton);
                return;
            }
            refusal = refuse(
                form, [&] { QTest::mouseClick(valider, Qt::LeftButton); }, boxFailure);
            openAfterFirstTry = form.isVisible();
            control<QPushButton>(form, "Annuler")->click();
        },
        15000);
    const bool result = TFormPass::AskPassword(expected);
    // Checked before the result, so that a dialog that did not appear or did not close is reported
    // as such and not as a wrong answer.
    QVERIFY2(modal.handled(), qPrintable(modal.failure()));
    QCOMPARE(result, accepted);
    if (!accepted) {
        QVERIFY2(boxFailure.isEmpty(), qPrintable(boxFailure));
        QVERIFY(openAfterFirstTry);
        QCOMPARE(refusal.text, QStringLiteral("Mot de passe incorrect"));
    }
}

// Each row types a text into the box, moves the focus to the named control and presses one key
// there. The last column is the number of refusal boxes this must cause.
void TestFormPassU::keyboard_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("focusOn");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("refusals");

    const int enter = Qt::Key_Return;
    const int keypadEnter = Qt::Key_Enter;
    const int escape = Qt::Key_Escape;
    QTest::newRow("Enter, right code") << TestCode << "EditPasse" << enter << true << 0;
    QTest::newRow("keypad Enter, right code")
        << TestCode << "EditPasse" << keypadEnter << true << 0;
    // A push button that is neither default nor autoDefault does not react to Enter by itself, so
    // this row needs the dialog to treat the key as a submission.
    QTest::newRow("Enter on Valider, right code") << TestCode << "Valider" << enter << true << 0;
    // Escape cancels whatever has been typed: even the right code must give false.
    QTest::newRow("Escape with the right code typed")
        << TestCode << "EditPasse" << escape << false << 0;
    QTest::newRow("Escape on Valider") << ""
                                       << "Valider" << escape << false << 0;
    // A wrong entry by Enter is refused once, then Escape leaves.
    QTest::newRow("Enter, wrong code") << "000000"
                                       << "EditPasse" << enter << false << 1;
    QTest::newRow("Enter on Valider, wrong code") << "000000"
                                                  << "Valider" << enter << false << 1;
}

void TestFormPassU::keyboard() {
    QFETCH(QString, typed);
    QFETCH(QString, focusOn);
    QFETCH(int, key);
    QFETCH(bool, result);
    QFETCH(int, refusals);

    useMachineSettings("MasterCode=\"" +
                       QByteArray::fromStdString(hashPassword(TestCode.toStdString())) + "\"");
    // Counts over the whole life of the dialog, so a box that appears in a row expecting none is
    // noticed as well.
    ShowCounter<QMessageBox> boxes;
    QString focusedAtOpen;
    QString boxFailure;
    ModalDialog<TFormPass> modal([&](TFormPass& form) {
        // Read first, because typing and setFocus below would hide where the dialog put the focus
        // itself.
        focusedAtOpen = focusedName();
        QTest::keyClicks(passwordBox(form), typed);
        control<QWidget>(form, qPrintable(focusOn))->setFocus();
        // In these rows the key closes the dialog, with true or false, so the handler has nothing
        // more to do.
        if (refusals == 0) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
            return;
        }
        refuse(
            form, [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key(key)); }, boxFailure);
        // Sent to the window's own focus widget, as the application may not have its active window
        // back yet right after the box closes.
        QTest::keyClick(form.focusWidget(), Qt::Key_Escape);
    });
    QCOMPARE(TFormPass::AskPassword(QString()), result);
    QVERIFY2(modal.handled(), qPrintable(modal.failure()));
    QVERIFY2(boxFailure.isEmpty(), qPrintable(boxFailure));
    QCOMPARE(focusedAtOpen, QStringLiteral("EditPasse"));
    QCOMPARE(boxes.count(), refusals);
}

// Makes three attempts on one dialog. The texts are typed without clearing the box or moving the
// focus, so the third succeeds only if each refusal did both: with "encore" left in place, the
// entry would be "encore271828" and be refused.
void TestFormPassU::refusedEntryLeavesAnEmptyFocusedBox() {
    useMachineSettings("MasterCode=\"" +
                       QByteArray::fromStdString(hashPassword(TestCode.toStdString())) + "\"");
    QList<Refusal> refusals;
    QString boxFailure;
    ModalDialog<TFormPass> modal([&](TFormPass& form) {
        // Refused by a click on Valider, then by Enter, then accepted.
        passwordBox(form)->setText(QStringLiteral("faux"));
        auto* valider = control<QPushButton>(form, "Valider");
        refusals << refuse(
            form, [&] { QTest::mouseClick(valider, Qt::LeftButton); }, boxFailure);
        QTest::keyClicks(form.focusWidget(), QStringLiteral("encore"));
        refusals << refuse(
            form, [&] { QTest::keyClick(form.focusWidget(), Qt::Key_Return); }, boxFailure);
        QTest::keyClicks(form.focusWidget(), TestCode);
        QTest::keyClick(form.focusWidget(), Qt::Key_Return);
    });
    QVERIFY(TFormPass::AskPassword(QString()));
    QVERIFY2(modal.handled(), qPrintable(modal.failure()));
    QVERIFY2(boxFailure.isEmpty(), qPrintable(boxFailure));
    QCOMPARE(refusals.size(), 2);
    for (const Refusal& refusal : refusals) {
        QCOMPARE(refusal.text, QStringLiteral("Mot de passe incorrect"));
        QCOMPARE(refusal.title, QStringLiteral("Tst_formpassu"));
        QCOMPARE(refusal.icon, QMessageBox::NoIcon);
        QCOMPARE(refusal.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(refusal.boxAfter, QString());
        QCOMPARE(refusal.focusAfter, QStringLiteral("EditPasse"));
        QVERIFY(refusal.openAfter);
    }
}

void TestFormPassU::masterCodeSetting() {
    // The shipped value is a password hash, and reads back whole.
    QVERIFY(qEnvironmentVariableIsEmpty("SAVERESTORE_SYSCONFDIR"));
    // A folder that does not exist leaves no machine-wide file to find, so the shipped value shows
    // through whatever the computer has installed.
    qputenv("SAVERESTORE_SYSCONFDIR", m_dir.filePath(QStringLiteral("nothing-here")).toLocal8Bit());
    const std::string shipped = SystemSetting("MasterCode");
    QVERIFY2(QByteArray::fromStdString(shipped).startsWith("$argon2id$v=19$m=65536,t=2,p=1$"),
             shipped.c_str());
    // The prefix checked above holds four of the dollar signs; the fifth separates the salt from
    // the hash. A value cut at one of its commas would have fewer.
    QCOMPARE(std::count(shipped.begin(), shipped.end(), '$'), 5);
    QVERIFY(!passwordMatchesHash(TestCode.toStdString(), shipped));

    // A machine-wide value wins, even an empty one.
    const std::string hash = hashPassword(TestCode.toStdString());
    useMachineSettings("MasterCode=\"" + QByteArray::fromStdString(hash) + "\"");
    QCOMPARE(SystemSetting("MasterCode"), hash);
    useMachineSettings("MasterCode=");
    QCOMPARE(SystemSetting("MasterCode"), std::string());
    // The file exists but lacks the key, so the fallback works key by key and not just when the
    // whole file is absent.
    useMachineSettings("Other=1");
    QCOMPARE(SystemSetting("MasterCode"), shipped);
    QCOMPARE(SystemSetting("DefaultPassword"), std::string("plovenart"));
}

// Follows a new code all the way: the script writes it, the settings return it as a hash, and the
// dialog accepts it. The script finds the test folder through SAVERESTORE_SYSCONFDIR, which a
// QProcess child inherits.
void TestFormPassU::adminSetsANewCode() {
    const QString newCode = QStringLiteral("424242");
    useMachineSettings("MasterCode=");
    const QString bin = QCoreApplication::applicationDirPath();
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();

    // Feeds the script its input and returns its exit code, or -1 if it did not start, crashed or
    // ran longer than 30 seconds. No expected code is negative, so such a failure cannot be
    // mistaken for a refusal.
    const auto runScript = [&](const QByteArray& input) {
        QProcess script;
        script.setProgram(QStringLiteral("bash"));
        script.setArguments({bin + QStringLiteral("/set-master-code.sh"), program});
        script.start();
        script.write(input);
        // Gives the script an end of input, so it cannot wait for a line that will not come.
        script.closeWriteChannel();
        if (!script.waitForFinished(30000)) {
            return -1;
        }
        return script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
    };
    // Two codes that differ, or an empty one, change nothing.
    QCOMPARE(runScript(newCode.toUtf8() + "\n" + "424243\n"), 1);
    QCOMPARE(SystemSetting("MasterCode"), std::string());
    QCOMPARE(runScript("\n\n"), 1);
    QCOMPARE(SystemSetting("MasterCode"), std::string());

    QCOMPARE(runScript(newCode.toUtf8() + "\n" + newCode.toUtf8() + "\n"), 0);
    QFile written(machineSettingsFile());
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The new code must not stand in the file in readable form; the next check shows that its hash
    // does.
    QVERIFY(!written.readAll().contains(newCode.toUtf8()));
    QVERIFY(passwordMatchesHash(newCode.toStdString(), SystemSetting("MasterCode")));

    ModalDialog<TFormPass> modal([&](TFormPass& form) {
        QTest::keyClicks(passwordBox(form), newCode);
        QTest::keyClick(passwordBox(form), Qt::Key_Return);
    });
    QVERIFY(TFormPass::AskPassword(QString()));
    QVERIFY2(modal.handled(), qPrintable(modal.failure()));
}

// Provides main() with a QApplication, which widgets need. The moc include has to stay below the
// class, because its Q_OBJECT stands in a .cpp file.
QTEST_MAIN(TestFormPassU)
#include "tst_formpassu.moc"
