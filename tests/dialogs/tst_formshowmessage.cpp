/*
 * Checks the message window in its two uses, a plain message and a yes/no question with optional
 * help. Layout and size tests show a TShowMessageForm without a modal loop and measure it
 * directly. The tests of exec(), ShowInfoMessage and AskYesNo create a ModalDialog first, since
 * those calls block; its handler works the window, stores what it sees in locals, and the checks
 * follow once the call has returned. Sizes depend on the window frame, which initTestCase()
 * measures into m_frame before any other test uses it.
 */
#include "ModalDialog.h"
#include "dialogs/FormMemo.h"
#include "dialogs/FormShowMessage.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QtTest>

namespace {

// The client area, without title bar and borders. A frame of 6 x 25 makes it 469 x 263 outside,
// the reference size used in sizeRules_data().
constexpr QSize DesignClientSize{463, 238};

// A readable text of exactly `length` characters.
QString textOfLength(int length) {
    // The sentence has 55 characters. For 300, 300 / 55 + 1 gives 6 copies, or 330 characters, cut
    // back to 300. The extra copy makes up for the rounding down, and a length of 0 gives an empty
    // text.
    const QString words = QStringLiteral("Le serveur a signalé une erreur pendant la sauvegarde. ");
    return words.repeated(length / words.size() + 1).left(length);
}

// A missing name or a wrong type aborts the program, so the returned pointer is not null.
template <class W> W* control(QWidget& form, const char* name) {
    W* found = form.findChild<W*>(QString::fromLatin1(name));
    if (found == nullptr) {
        qFatal("no control named %s", name);
    }
    return found;
}

// Shows the form without a modal loop and waits until the platform has
// placed it, so that its frame is known.
bool showAndWait(QWidget& form) {
    form.show();
    return QTest::qWaitForWindowExposed(&form);
}

} // namespace

// m_frame turns client sizes into outer ones and back. Qt Test runs initTestCase() before the data
// functions too, so sizeRules_data() can already build its rows from it.
class TestFormShowMessage : public QObject {
    Q_OBJECT

    // The frame the platform puts around this window: outer minus client size.
    QSize m_frame;

private slots:
    void initTestCase();
    void windowSettings();
    void designControls_data();
    void designControls();
    void sizeRules_data();
    void sizeRules();
    void controlsFollowAnchors_data();
    void controlsFollowAnchors();
    void keyboard_data();
    void keyboard();
    void otherWaysOfClosingAreRefused();
    void showInfoMessage_data();
    void showInfoMessage();
    void lineBreaksInTheText_data();
    void lineBreaksInTheText();
    void askYesNo_data();
    void askYesNo();
    void questionControls_data();
    void questionControls();
    void helpOpensTheViewer();
    void longQuestionGrowsTheWindow();
    void modalHelperFailsWhenNoDialogAppears();
    void modalHelperClosesADialogLeftOpen();
};

// Until the window is on screen its frame is unknown, so a real one is shown and measured. The
// size differs between platforms, and the log line tells which one the expected figures were based
// on.
void TestFormShowMessage::initTestCase() {
    TShowMessageForm form;
    QVERIFY(showAndWait(form));
    m_frame = form.frameGeometry().size() - form.size();
    qInfo("platform %s gives a frame of %d x %d", qPrintable(QGuiApplication::platformName()),
          m_frame.width(), m_frame.height());
}

void TestFormShowMessage::windowSettings() {
    TShowMessageForm form;
    QVERIFY(showAndWait(form));
    QCOMPARE(form.windowTitle(), QStringLiteral("Velquist"));
    QCOMPARE(form.size(), DesignClientSize);
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    // With this hint Qt adds no title bar buttons of its own accord, so the window has just the
    // ones it asks for; the checks below expect none.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
    // The bounds hold for the outer size, whatever the frame.
    QCOMPARE(form.minimumSize() + m_frame, QSize(380, 190));
    QCOMPARE(form.maximumSize() + m_frame, QSize(600, 400));
    QCOMPARE(form.font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(form.font().pixelSize(), 13);

    const QRect screen = form.screen()->geometry();
    // Uses the frame, not the client area. Rounding to whole pixels can cost one in each
    // direction, hence the 2.
    const QPoint offCentre = form.frameGeometry().center() - screen.center();
    QVERIFY2(offCentre.manhattanLength() <= 2, "the window is not centred on the screen");
}

// Position, text and font of each control before any message is set. Hidden controls are listed as
// well, since their places matter once a long text or a question shows them.
void TestFormShowMessage::designControls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("fontFamily");
    QTest::addColumn<qreal>("fontPixels");

    const QString sans = QStringLiteral("MS Sans Serif");
    QTest::newRow("Valider") << "Valider"
                             << "OK" << QRect(136, 200, 84, 30) << true << sans << 13.0;
    QTest::newRow("LabelMsg") << "LabelMsg"
                              << "" << QRect(11, 16, 442, 114) << true << sans << 13.0;
    QTest::newRow("Panel1") << "Panel1"
                            << "" << QRect(6, 8, 447, 113) << false << sans << 13.0;
    QTest::newRow("RadioGroup") << "RadioGroup"
                                << "" << QRect(144, 128, 201, 46) << false << sans << 16.0;
    QTest::newRow("btnAides") << "btnAides"
                              << "Aide" << QRect(372, 199, 79, 30) << false << sans << 13.0;
}

void TestFormShowMessage::designControls() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);
    QFETCH(bool, visible);
    QFETCH(QString, fontFamily);
    QFETCH(qreal, fontPixels);

    TShowMessageForm form;
    // isVisible() is false for every child of a window that is not shown, so the window has to be
    // on screen first.
    QVERIFY(showAndWait(form));
    auto* widget = control<QWidget>(form, qPrintable(name));
    QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(widget->isVisible(), visible);
    // A QGroupBox has no text property. The lookup gives an invalid variant, which reads as an
    // empty string and so matches the RadioGroup row.
    QCOMPARE(widget->property("text").toString(), text);
    QCOMPARE(widget->font().family(), fontFamily);
    QCOMPARE(QFontInfo(widget->font()).pixelSize(), qRound(fontPixels));
}

// The rows sit on both sides of each limit. Up to 300 characters the label shows the text, beyond
// that the panel. Above 400, the height grows by half the excess, up to 400 outside, and the width
// becomes half the length if that is more than the present one, up to 600. The panel is 10
// narrower than the outer width; its height is 113 up to 400 characters, then the outer height
// less 85.
void TestFormShowMessage::sizeRules_data() {
    QTest::addColumn<QSize>("startOuter");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("inPanel");
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QSize>("panel");

    // The panel's size is only given when it shows the text.
    const QSize unused;
    // As created: the design client area inside the frame the platform gives.
    const QSize c = DesignClientSize + m_frame;
    // Returns the row with its first column already filled, so each line below adds the other
    // four: length, inPanel, outer and panel.
    const auto created = [c](const char* row) -> QTestData& {
        return QTest::newRow(qPrintable(QStringLiteral("as created, %1").arg(row))) << c;
    };
    created("empty") << 0 << false << c << unused;
    created("300") << 300 << false << c << unused;
    created("301") << 301 << true << c << QSize(c.width() - 10, 113);
    created("400") << 400 << true << c << QSize(c.width() - 10, 113);
    // At 401 the panel already follows the window height, but the window itself does not grow yet,
    // as (401 - 400) / 2 rounds down to 0. At 402 the first pixel is added.
    created("401") << 401 << true << c << QSize(c.width() - 10, c.height() - 85);
    created("402") << 402 << true << QSize(c.width(), c.height() + 1)
                   << QSize(c.width() - 10, c.height() + 1 - 85);
    // Half of 939 is 469, which counts only if the platform's frame leaves the window narrower
    // than that. The added height is (939 - 400) / 2 = 269, subject to the limit of 400.
    const int w939 = qMax(c.width(), 469);
    const int h939 = qMin(c.height() + 269, 400);
    created("939") << 939 << true << QSize(w939, h939) << QSize(w939 - 10, h939 - 85);
    const int w940 = qMax(c.width(), 470);
    created("940") << 940 << true << QSize(w940, h939) << QSize(w940 - 10, h939 - 85);
    created("1000") << 1000 << true << QSize(500, 400) << QSize(490, 315);
    // Half of 3000 would be 1500, so the limit of 600 applies.
    created("3000") << 3000 << true << QSize(600, 400) << QSize(590, 315);

    // From an outer size of 469 x 263, the figures a window of that frame gives.
    const QSize r(469, 263);
    // These rows start from a fixed outer size, so their figures stay the same on every platform.
    const auto reference = [r](const char* row) -> QTestData& {
        return QTest::newRow(qPrintable(QStringLiteral("from 469 x 263, %1").arg(row))) << r;
    };
    reference("300") << 300 << false << r << unused;
    reference("301") << 301 << true << r << QSize(459, 113);
    reference("400") << 400 << true << r << QSize(459, 113);
    reference("401") << 401 << true << r << QSize(459, 178);
    reference("402") << 402 << true << QSize(469, 264) << QSize(459, 179);
    reference("939") << 939 << true << QSize(469, 400) << QSize(459, 315);
    // The first length whose half, 470, exceeds the starting width of 469; one character less
    // leaves the width alone.
    reference("940") << 940 << true << QSize(470, 400) << QSize(460, 315);
    reference("1000") << 1000 << true << QSize(500, 400) << QSize(490, 315);
    reference("3000") << 3000 << true << QSize(600, 400) << QSize(590, 315);
}

void TestFormShowMessage::sizeRules() {
    QFETCH(QSize, startOuter);
    QFETCH(int, length);
    QFETCH(bool, inPanel);
    QFETCH(QSize, outer);
    QFETCH(QSize, panel);

    TShowMessageForm form;
    // resize() takes the client size, so the frame is deducted. It has to come before
    // setMessageText(), which grows the window from the size it has at that moment.
    form.resize(startOuter - m_frame);
    const QString text = textOfLength(length);
    form.setMessageText(text);
    QVERIFY(showAndWait(form));

    auto* label = control<QLabel>(form, "LabelMsg");
    auto* panel1 = control<QLabel>(form, "Panel1");
    // The text is in one control at a time: when the panel takes it, the label must be empty.
    QCOMPARE(label->text(), inPanel ? QString() : text);
    QCOMPARE(panel1->isVisible(), inPanel);
    // The frame is part of this size, which is why the window was shown first.
    QCOMPARE(form.frameGeometry().size(), outer);
    if (inPanel) {
        QCOMPARE(panel1->text(), text);
        QCOMPARE(panel1->size(), panel);
    }
}

// The flags name the edges whose distance to the window border must not change as it grows. A row
// without keepsBottom stands for a control held at the top.
void TestFormShowMessage::controlsFollowAnchors_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("keepsLeft");
    QTest::addColumn<bool>("keepsRight");
    QTest::addColumn<bool>("keepsBottom");

    QTest::newRow("Valider: left, bottom") << "Valider" << true << false << true;
    QTest::newRow("LabelMsg: left, top, right") << "LabelMsg" << true << true << false;
    QTest::newRow("RadioGroup: left, bottom") << "RadioGroup" << true << false << true;
    QTest::newRow("btnAides: right, bottom") << "btnAides" << false << true << true;
}

// Compares each control's place before and after a long text has enlarged the window. The 1000
// characters ask for 500 x 400 outside, so width and height both change.
void TestFormShowMessage::controlsFollowAnchors() {
    QFETCH(QString, name);
    QFETCH(bool, keepsLeft);
    QFETCH(bool, keepsRight);
    QFETCH(bool, keepsBottom);

    TShowMessageForm form;
    auto* widget = control<QWidget>(form, qPrintable(name));
    const QRect before = widget->geometry();
    const QSize clientBefore = form.size();
    form.setMessageText(textOfLength(1000));
    QVERIFY(showAndWait(form));
    const QRect after = widget->geometry();
    const QSize client = form.size();
    // Without growth in both directions the gaps would stay equal for any control, and the checks
    // below would prove nothing.
    QVERIFY(client.width() > clientBefore.width() && client.height() > clientBefore.height());

    // The gap is what remains beyond the control: for btnAides in the design, 463 - 372 - 79 = 12
    // to the right and 238 - 199 - 30 = 9 below. Width and height are used because QRect::right()
    // and bottom() lie one pixel inside the edge.
    const auto rightGap = [](QRect r, QSize area) { return area.width() - r.x() - r.width(); };
    const auto bottomGap = [](QRect r, QSize area) { return area.height() - r.y() - r.height(); };
    if (keepsLeft) {
        QCOMPARE(after.x(), before.x());
    }
    // LabelMsg keeps both sides, 11 on the left and 10 on the right, so it must get wider with the
    // window.
    if (keepsRight) {
        QCOMPARE(rightGap(after, client), rightGap(before, clientBefore));
    }
    // Catches a data row with neither flag, whose horizontal position would otherwise go
    // unchecked.
    if (!keepsLeft && !keepsRight) {
        QFAIL("every control keeps at least one horizontal edge");
    }
    if (keepsBottom) {
        QCOMPARE(bottomGap(after, client), bottomGap(before, clientBefore));
        QCOMPARE(after.height(), before.height());
    } else {
        QCOMPARE(after.y(), before.y());
        QCOMPARE(after.height(), before.height());
    }
}

void TestFormShowMessage::keyboard_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");

    QTest::newRow("Return") << int(Qt::Key_Return) << true;
    QTest::newRow("Enter") << int(Qt::Key_Enter) << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << true;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
}

// Presses one key on the focused control and notes whether the window closed. If it did not,
// Valider is clicked so that exec() can return, and so the result is 1 in every row, Escape
// included.
void TestFormShowMessage::keyboard() {
    QFETCH(int, key);
    QFETCH(bool, closes);

    TShowMessageForm form;
    form.setMessageText(QStringLiteral("sauvegarde terminée"));
    QString focusedAtOpen;
    bool openAfterKey = false;
    ModalDialog<TShowMessageForm> modal([&](TShowMessageForm& shown) {
        QWidget* focused = QApplication::focusWidget();
        focusedAtOpen = focused != nullptr ? focused->objectName() : QString();
        QTest::keyClick(focused != nullptr ? focused : &shown, Qt::Key(key));
        // Has to be read before the click below, which closes the window in any case.
        openAfterKey = shown.isVisible();
        if (openAfterKey) {
            control<QPushButton>(shown, "Valider")->click();
        }
    });
    const int result = form.exec();
    QVERIFY2(modal.handled(), qPrintable(modal.failure()));
    QCOMPARE(focusedAtOpen, QStringLiteral("Valider"));
    QCOMPARE(openAfterKey, !closes);
    QCOMPARE(result, 1);
}

// close() returns false when the window ignores the close event, and reject(), which Escape would
// normally call, must have no effect either. Valider is then clicked to show that the window can
// still be left.
void TestFormShowMessage::otherWaysOfClosingAreRefused() {
    TShowMessageForm form;
    QVERIFY(showAndWait(form));
    QVERIFY(!form.close());
    QVERIFY(form.isVisible());
    form.reject();
    QVERIFY(form.isVisible());
    QTest::mouseClick(control<QPushButton>(form, "Valider"), Qt::LeftButton);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), 1);
}

void TestFormShowMessage::showInfoMessage_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("inPanel");

    QTest::newRow("short") << 19 << false;
    QTest::newRow("1000 characters") << 1000 << true;
}

// The window exists just during the call to ShowInfoMessage, so its texts and places are copied in
// the handler and compared afterwards.
void TestFormShowMessage::showInfoMessage() {
    QFETCH(int, length);
    QFETCH(bool, inPanel);

    const QString text = textOfLength(length);
    QString shownText;
    QRect validerPlace;
    QSize client;
    QPoint offCentre;
    ModalDialog<TShowMessageForm> modal([&](TShowMessageForm& form) {
        shownText = control<QLabel>(form, inPanel ? "Panel1" : "LabelMsg")->text();
        validerPlace = control<QPushButton>(form, "Valider")->geometry();
        client = form.size();
        offCentre = form.frameGeometry().center() - form.screen()->geometry().center();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    ShowInfoMessage(text);
    QVERIFY2(modal.handled(), qPrintable(modal.failure()));
    QCOMPARE(shownText, text);
    // The message window moves the button from its design position of 136 to 145.
    QCOMPARE(validerPlace.x(), 145);
    // QRect::bottom() is the last row inside the button, hence the extra 1. In the design the
    // button ends at 200 + 30 = 230, which leaves 8 pixels below it, and a window enlarged by a
    // long text must keep those 8.
    QCOMPARE(client.height() - validerPlace.bottom() - 1, DesignClientSize.height() - 230);
    QVERIFY2(offCentre.manhattanLength() <= 2, "the window is not centred on the screen");

    // The window lived for the call only.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // This list includes hidden windows, so a form that was closed but not deleted would be found.
    // The call above is needed because deleteLater() otherwise takes effect only when control is
    // back in an event loop.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QVERIFY(qobject_cast<TShowMessageForm*>(window) == nullptr);
    }
}

namespace {

// Runs one step of the user's on the question window: a key to the focused
// control, a mouse click on a named control, or "close" for the window
// closing by some other way than Valider.
void runStep(TShowMessageForm& form, const QString& step) {
    // A step that is not in this table and is not "close" is taken as a control's object name, and
    // a misspelt one ends the program in control().
    static const QHash<QString, Qt::Key> keys = {
        {"Return", Qt::Key_Return}, {"Space", Qt::Key_Space}, {"Escape", Qt::Key_Escape},
        {"Tab", Qt::Key_Tab},       {"Left", Qt::Key_Left},   {"Right", Qt::Key_Right}};
    if (keys.contains(step)) {
        QTest::keyClick(QApplication::focusWidget(), keys.value(step));
    } else if (step == QLatin1String("close")) {
        // Closes the window without Valider. close() and reject() would not do, as the window
        // refuses both.
        form.done(2);
    } else {
        QTest::mouseClick(control<QWidget>(form, qPrintable(step)), Qt::LeftButton);
    }
}

} // namespace

void TestFormShowMessage::lineBreaksInTheText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("inPanel");

    // Covers the three kinds of break: two lone CRs become two line feeds, CR LF becomes a single
    // one, and a plain LF stays as it is.
    const QString lines = QStringLiteral("un\r\rdeux\r\ntrois\nquatre");
    const QString shown = QStringLiteral("un\n\ndeux\ntrois\nquatre");
    QTest::newRow("label") << lines << shown << false;
    // Brings the text to 22 + 400 = 422 characters, well past the 300 that the label takes.
    const QString tail = textOfLength(400);
    QTest::newRow("panel") << lines + tail << shown + tail << true;
}

void TestFormShowMessage::lineBreaksInTheText() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(bool, inPanel);

    TShowMessageForm form;
    form.setMessageText(text);
    QVERIFY(showAndWait(form));
    QCOMPARE(control<QLabel>(form, inPanel ? "Panel1" : "LabelMsg")->text(), shown);
    // The length rule counts the text as given, breaks included.
    QCOMPARE(control<QLabel>(form, "Panel1")->isVisible(), inPanel);
}

// Each row gives the preselected answer, the steps for runStep() and the answer AskYesNo must
// return. The focus starts on Valider, so a first Return or Space presses that button, and a first
// Tab leads to the radio buttons.
void TestFormShowMessage::askYesNo_data() {
    QTest::addColumn<bool>("defaultYes");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("answer");

    // The window must stay open through every step but the last, and close with it.
    QTest::newRow("non, Enter") << false << QStringList{"Return"} << false;
    QTest::newRow("oui, Enter") << true << QStringList{"Return"} << true;
    QTest::newRow("non, Space") << false << QStringList{"Space"} << false;
    QTest::newRow("oui, Escape does nothing") << true << QStringList{"Escape", "Return"} << true;
    QTest::newRow("non, click oui, Valider") << false << QStringList{"RadioOui", "Valider"} << true;
    QTest::newRow("oui, click non, Valider") << true << QStringList{"RadioNon", "Valider"} << false;
    // Tab has to land on oui although non is the checked one; Space on non would leave the answer
    // at false.
    QTest::newRow("non, Tab and Space on oui, Valider")
        << false << QStringList{"Tab", "Space", "Valider"} << true;
    // Return may neither close the window nor change the choice while a radio button has the
    // focus.
    QTest::newRow("non, Return on the radios does nothing")
        << false << QStringList{"Tab", "Return", "Valider"} << false;
    QTest::newRow("oui, Tab and arrow to non, Valider")
        << true << QStringList{"Tab", "Right", "Valider"} << false;
    QTest::newRow("non, Escape on the radios does nothing")
        << false << QStringList{"Tab", "Escape", "Valider"} << false;
    // The answer comes from the radio buttons and not from the way the window closed: oui was
    // clicked, so the result is true without Valider.
    QTest::newRow("non, click oui, closed another way")
        << false << QStringList{"RadioOui", "close"} << true;
    QTest::newRow("oui, closed another way") << true << QStringList{"close"} << true;
}

void TestFormShowMessage::askYesNo() {
    QFETCH(bool, defaultYes);
    QFETCH(QStringList, steps);
    QFETCH(bool, answer);

    QString closedEarly;
    QString focusedAtOpen;
    ModalDialog<TShowMessageForm> modal([&](TShowMessageForm& form) {
        focusedAtOpen = QApplication::focusWidget()->objectName();
        for (qsizetype i = 0; i < steps.size(); ++i) {
            runStep(form, steps.at(i));
            // A window that closes before the last step ends the run, since the remaining steps
            // would have nothing to act on. The step is kept so that the failure message can name
            // it.
            if (i + 1 < steps.size() && !form.isVisible()) {
                closedEarly = steps.at(i);
                return;
            }
        }
    });
    const bool result =
        AskYesNo(QStringLiteral("Confirmer la restauration sans index"), defaultYes, QString());
    QVERIFY2(modal.handled(), qPrintable(modal.failure()));
    QVERIFY2(closedEarly.isEmpty(), qPrintable("the window closed at " + closedEarly));
    QCOMPARE(focusedAtOpen, QStringLiteral("Valider"));
    QCOMPARE(result, answer);
}

void TestFormShowMessage::questionControls_data() {
    QTest::addColumn<QString>("helpText");
    QTest::addColumn<bool>("helpButton");

    QTest::newRow("no help text") << "" << false;
    QTest::newRow("help text") << "Elle permet seulement de récupérer les données" << true;
}

// Opens a question and records its controls in a map. The checks wait until AskYesNo has returned,
// because QCOMPARE inside the handler would leave just the lambda on failure, with the window
// still open.
void TestFormShowMessage::questionControls() {
    QFETCH(QString, helpText);
    QFETCH(bool, helpButton);

    // A question as the no-index option asks it: 168 characters, in the label.
    const QString question =
        QStringLiteral("Confirmer la restauration sans index\r\r") + textOfLength(168 - 38);
    // The opening has 36 characters and two CRs, 38 in all, and the filler brings it to 168. This
    // catches a change of the wording that forgets the 38.
    QCOMPARE(question.size(), 168);
    QMap<QString, QVariant> seen;
    ModalDialog<TShowMessageForm> modal([&](TShowMessageForm& form) {
        auto* valider = control<QPushButton>(form, "Valider");
        auto* aide = control<QPushButton>(form, "btnAides");
        auto* radios = control<QGroupBox>(form, "RadioGroup");
        seen["valider text"] = valider->text();
        seen["valider points"] = valider->font().pointSize();
        seen["valider place"] = valider->geometry();
        // An empty rectangle stands for a hidden control, so one comparison covers both visibility
        // and place.
        seen["radios"] = radios->isVisible() ? radios->geometry() : QRect();
        seen["oui"] = control<QRadioButton>(form, "RadioOui")->text();
        seen["non"] = control<QRadioButton>(form, "RadioNon")->text();
        seen["radio pixels"] = QFontInfo(radios->font()).pixelSize();
        seen["aide"] = aide->isVisible() ? aide->geometry() : QRect();
        seen["aide text"] = aide->text();
        seen["label"] = control<QLabel>(form, "LabelMsg")->text();
        seen["panel"] = control<QLabel>(form, "Panel1")->isVisible();
        seen["client"] = form.size();
        seen["title"] = form.windowTitle();
        valider->click();
    });
    AskYesNo(question, false, helpText);
    QVERIFY2(modal.handled(), qPrintable(modal.failure()));
    QCOMPARE(seen["valider text"].toString(), QStringLiteral("Valider"));
    // pointSize() returns -1 for a font set in pixels, so this also shows that the question gives
    // the button a font in points.
    QCOMPARE(seen["valider points"].toInt(), 10);
    // Moved from 136 to 145, as in the plain message window; the other controls keep their design
    // places because 168 characters do not enlarge the window.
    QCOMPARE(seen["valider place"].toRect(), QRect(145, 200, 84, 30));
    QCOMPARE(seen["radios"].toRect(), QRect(144, 128, 201, 46));
    QCOMPARE(seen["oui"].toString(), QStringLiteral("oui"));
    QCOMPARE(seen["non"].toString(), QStringLiteral("non"));
    QCOMPARE(seen["radio pixels"].toInt(), 16);
    // The help button appears only when there is a help text to show.
    QCOMPARE(seen["aide"].toRect(), helpButton ? QRect(372, 199, 79, 30) : QRect());
    QCOMPARE(seen["aide text"].toString(), QStringLiteral("Aide"));
    // The two CRs show as line breaks.
    QCOMPARE(seen["label"].toString(), QString(question).replace('\r', '\n'));
    QCOMPARE(seen["panel"].toBool(), false);
    QCOMPARE(seen["client"].toSize(), DesignClientSize);
    QCOMPARE(seen["title"].toString(), QStringLiteral("Velquist"));
}

// Picks oui, then opens and closes the help twice. Neither round may close the question or lose
// the choice: the preselected answer is non, so the final true can come only from that click.
void TestFormShowMessage::helpOpensTheViewer() {
    const QString help =
        QStringLiteral("Attention la restauration sans index ne permet pas d\"utiliser "
                       "la base.\nElle permet seulement de récupérer les données");
    struct Viewed {
        QString memo;
        QString title;
        QString caption;
        bool questionOpenBeneath = false;
        bool aboveTheQuestion = false;
    };
    QList<Viewed> viewed;
    QList<bool> ouiAfterHelp;
    ModalDialog<TShowMessageForm> modal([&](TShowMessageForm& form) {
        auto* oui = control<QRadioButton>(form, "RadioOui");
        QTest::mouseClick(oui, Qt::LeftButton);
        // The help can be opened any number of times.
        for (int i = 0; i < 2; ++i) {
            // Created anew for each opening and before the click on btnAides, which returns only
            // after the viewer has closed.
            ModalDialog<TFMemoInfo> viewer([&](TFMemoInfo& shown) {
                viewed.append({control<QPlainTextEdit>(shown, "MemoInfos")->toPlainText(),
                               control<QGroupBox>(shown, "GroupBox1")->title(), shown.windowTitle(),
                               form.isVisible(),
                               shown.windowHandle()->transientParent() == form.windowHandle()});
                control<QPushButton>(shown, "Button1")->click();
            });
            QTest::mouseClick(control<QPushButton>(form, "btnAides"), Qt::LeftButton);
            // Leaving here keeps the question open, so the outer ModalDialog fails too and the
            // test is reported as failed; the warning tells the real cause.
            if (!viewer.handled()) {
                qWarning("help viewer: %s", qPrintable(viewer.failure()));
                return;
            }
            ouiAfterHelp.append(oui->isChecked() && form.isVisible());
        }
        control<QPushButton>(form, "Valider")->click();
    });
    const bool answer =
        AskYesNo(QStringLiteral("Confirmer la restauration sans index"), false, help);
    QVERIFY2(modal.handled(), qPrintable(modal.failure()));
    QCOMPARE(viewed.size(), 2);
    for (const Viewed& v : viewed) {
        // The memo must hold the text unchanged, including its line break.
        QCOMPARE(v.memo, help);
        QCOMPARE(v.title, QStringLiteral("Aides"));
        QCOMPARE(v.caption, QString());
        QVERIFY(v.questionOpenBeneath);
        // The window system keeps it above the question, which stays on top.
        QVERIFY(v.aboveTheQuestion);
    }
    QCOMPARE(ouiAfterHelp, QList<bool>({true, true}));
    QVERIFY(answer);
}

// Same growth as in sizeRules(), but with the controls of a question. Half of 700 is 350, less
// than the present width, so the window gets taller and not wider.
void TestFormShowMessage::longQuestionGrowsTheWindow() {
    const QString question = textOfLength(700);
    QSize client;
    QString panelText;
    QMap<QString, QRect> place;
    ModalDialog<TShowMessageForm> modal([&](TShowMessageForm& form) {
        client = form.size();
        panelText = control<QLabel>(form, "Panel1")->text();
        for (const char* name : {"RadioGroup", "Valider", "btnAides"}) {
            place[name] = control<QWidget>(form, name)->geometry();
        }
        control<QPushButton>(form, "Valider")->click();
    });
    AskYesNo(question, true, QStringLiteral("aide"));
    QVERIFY2(modal.handled(), qPrintable(modal.failure()));
    QCOMPARE(panelText, question);
    // 700 characters: 150 pixels more, within the 400 pixels of outer height.
    const int outerHeight = qMin(DesignClientSize.height() + m_frame.height() + 150, 400);
    // With a frame 25 high, 238 + 25 + 150 = 413 is cut to 400, which leaves a client height of
    // 375 and a growth of 137.
    QCOMPARE(client.height(), outerHeight - m_frame.height());
    QCOMPARE(client.width(), DesignClientSize.width());
    const int growth = client.height() - DesignClientSize.height();
    // Without growth the three positions below would merely repeat the design.
    QVERIFY(growth > 0);
    // All three controls move down by the full growth and keep their size and horizontal place;
    // for a growth of 137 the radio group goes from 128 to 265.
    QCOMPARE(place["RadioGroup"], QRect(144, 128 + growth, 201, 46));
    QCOMPARE(place["Valider"], QRect(145, 200 + growth, 84, 30));
    QCOMPARE(place["btnAides"], QRect(372, 199 + growth, 79, 30));
}

// Tests the helper itself: no window is shown, so it has to give up after its own 200 ms. The wait
// runs the event loop, which the helper's timing needs, and allows far more time for slow
// machines.
void TestFormShowMessage::modalHelperFailsWhenNoDialogAppears() {
    ModalDialog<TShowMessageForm> modal([](TShowMessageForm&) {}, 200);
    QTRY_VERIFY_WITH_TIMEOUT(modal.failure().contains(QStringLiteral("within 200 ms")), 5000);
    QVERIFY(!modal.handled());
}

// The handler leaves the window open on purpose. exec() returns only if the helper closes it after
// the 200 ms, and that must count as a failure although the handler did run. This form is a hard
// case, since it refuses close() and reject().
void TestFormShowMessage::modalHelperClosesADialogLeftOpen() {
    TShowMessageForm form;
    ModalDialog<TShowMessageForm> modal([](TShowMessageForm&) {}, 200);
    form.exec();
    QVERIFY(!modal.handled());
    QVERIFY2(modal.failure().contains(QStringLiteral("still open")), qPrintable(modal.failure()));
}

// Supplies main() and runs the private slots in the order of their declaration. The moc include
// belongs after the class, as Q_OBJECT is used in this .cpp file.
QTEST_MAIN(TestFormShowMessage)
#include "tst_formshowmessage.moc"
