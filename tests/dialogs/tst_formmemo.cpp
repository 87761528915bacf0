/*
 * Works a memo viewer and its save dialog as a user would, checking layout, focus, line breaks,
 * ways of closing and the bytes written. ShowText and ShowTextViewer return only once the viewer
 * has closed, so a ModalDialog created before the call holds the lambda that acts on the open
 * window. A dialog opened from inside that lambda needs its own ModalDialog, created before the
 * click. Lambdas copy what they see into locals, which are compared after the call, once handled()
 * has confirmed that the lambda ran. Files go to one temporary folder, which is also the working
 * folder.
 */
#include "ModalDialog.h"
#include "dialogs/FormMemo.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "ShowCounter.h"
#include "TestFiles.h"

namespace {

// Searches all levels below the form and needs both name and class to match. A missing control
// ends the whole test program through qFatal, which names it, instead of leaving a null pointer to
// crash in the caller.
template <class W> W* control(QWidget& form, const char* name) {
    W* found = form.findChild<W*>(QString::fromLatin1(name));
    if (found == nullptr) {
        qFatal("no control named %s", name);
    }
    return found;
}

QPushButton* saveButton(QWidget& viewer) {
    return control<QPushButton>(viewer, "ButtonSavetoFile");
}

// A file that cannot be read differs from every content compared with it.
QByteArray fileBytes(const QString& path) {
    return TestFiles::contentOf(path, "<unreadable>");
}

// Types a file name into the save dialog and confirms it with Enter, as the
// user does; the dialog's own checks run as for its Save button.
void chooseFile(QFileDialog& dialog, const QString& path) {
    auto* name = control<QLineEdit>(dialog, "fileNameEdit");
    // "fileNameEdit" is the name field inside Qt's own file dialog. A native system dialog has no
    // such child, and control() would stop the program.
    name->setText(path);
    QTest::keyClick(name, Qt::Key_Return);
}

// What the viewer showed when it opened.
struct Shown {
    QString caption;
    QString title;
    // The starting value -1 differs from every expected height, including the 0 of a viewer
    // without a title, so a field that was never filled cannot pass for a real reading.
    int topBandHeight = -1;
    int groupBoxTop = -1;
    QString memoText;
    QString focused;
};

// Copies plain values out of the viewer, because the comparisons run after the call that showed it
// has ended.
Shown readViewer(TFMemoInfo& viewer) {
    Shown shown;
    shown.caption = viewer.windowTitle();
    shown.title = control<QGroupBox>(viewer, "GroupBox1")->title();
    shown.topBandHeight = control<QWidget>(viewer, "PanelHaut")->height();
    shown.groupBoxTop = control<QWidget>(viewer, "GroupBox1")->y();
    shown.memoText = control<QPlainTextEdit>(viewer, "MemoInfos")->toPlainText();
    // Null when no window of the program has the focus. The empty name then fails a comparison
    // instead of crashing here.
    QWidget* focused = QApplication::focusWidget();
    shown.focused = focused != nullptr ? focused->objectName() : QString();
    return shown;
}

} // namespace

// The slots share m_dir, so files of one test can still be there in the next. Tests that write
// take their path from freshPath(), and those that expect no file compare the folder listing
// before and after.
class TestFormMemo : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString freshPath(const QString& name) const;
    // Opens a viewer on `text`, saves it to `path` through the save dialog
    // and returns what was written, or a description of what went wrong.
    QByteArray saveThroughDialog(const QString& text, const QString& path,
                                 const std::function<void(TFMemoInfo&)>& edit);

private slots:
    void initTestCase();
    void windowSettings();
    void tabOrder();
    void titles_data();
    void titles();
    void lineBreaks_data();
    void lineBreaks();
    void closing_data();
    void closing();
    void savedFormat_data();
    void savedFormat();
    void editedTextIsSaved();
    void existingFileIsOverwritten();
    void cancellingTheSaveDialogClosesTheViewer();
    void failedWriteKeepsTheViewerOpen();
    void viewerLivesForOneCall();
};

void TestFormMemo::initTestCase() {
    // When a check fails in initTestCase, Qt Test runs none of the other slots, so they can rely
    // on the folder.
    QVERIFY(m_dir.isValid());
    // The save dialog starts in the working folder.
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

QString TestFormMemo::freshPath(const QString& name) const {
    const QString path = m_dir.filePath(name);
    // The result is ignored, as remove() also returns false in the usual case that no such file
    // exists.
    QFile::remove(path);
    return path;
}

void TestFormMemo::windowSettings() {
    TFMemoInfo viewer;
    // With an empty title the top band has height 0, so a title is set for the 46 pixels checked
    // below.
    viewer.setTitle(QStringLiteral("Aides"));
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));

    // The frame size includes the title bar and borders. The client area may be smaller, which is
    // why the band checks below use width() and height() instead of 640 and 451.
    QCOMPARE(viewer.frameGeometry().size(), QSize(640, 451));
    QCOMPARE(viewer.windowTitle(), QString());
    const Qt::WindowFlags flags = viewer.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowStaysOnTopHint));
    // Equal limits would mean a window of fixed size.
    QVERIFY(viewer.minimumSize() != viewer.maximumSize());
    // family() returns the name that was asked for, not the font the system puts in its place, so
    // this holds on machines without the font.
    QCOMPARE(viewer.font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(viewer.font().pixelSize(), 11);
    // QRect::center() rounds to whole pixels, so each axis may be one off: a width of 640 starting
    // at 0 has its centre at 319. A sum of 2 allows one pixel per axis.
    const QPoint offCentre = viewer.frameGeometry().center() - viewer.screen()->geometry().center();
    QVERIFY2(offCentre.manhattanLength() <= 2, "the window is not centred on the screen");

    auto* memo = control<QPlainTextEdit>(viewer, "MemoInfos");
    QCOMPARE(memo->font().family(), QStringLiteral("Arial"));
    QCOMPARE(memo->font().pixelSize(), 12);
    QVERIFY(!memo->isReadOnly());
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(QApplication::focusWidget(), memo);

    // Top band, group box and bottom bar share the client area from top to bottom.
    auto* top = control<QWidget>(viewer, "PanelHaut");
    auto* group = control<QGroupBox>(viewer, "GroupBox1");
    auto* bottom = control<QWidget>(viewer, "Panel1");
    QCOMPARE(top->geometry(), QRect(0, 0, viewer.width(), 46));
    QCOMPARE(bottom->geometry(), QRect(0, viewer.height() - 36, viewer.width(), 36));
    // The group box takes what the bands leave. In a window without a frame that is 451 - 46 - 36
    // = 369 pixels.
    QCOMPARE(group->geometry(), QRect(0, 46, viewer.width(), viewer.height() - 46 - 36));
    // The memo's geometry is relative to the group box, so it is moved by the box's position
    // before the two are compared in the viewer's coordinates.
    QVERIFY(group->geometry().contains(memo->geometry().translated(group->pos())));

    // Places are relative to the bottom bar, with 13 pixels between buttons: the first ends at 8 +
    // 75 = 83 and the next begins at 96.
    const struct {
        const char* name;
        const char* text;
        QRect place;
    } buttons[] = {
        {"Button1", "Fermer", QRect(8, 6, 75, 25)},
        {"Annuler", "Annuler", QRect(96, 6, 75, 25)},
        {"ButtonSavetoFile", "Enregistrer dans un fichier", QRect(184, 6, 145, 25)},
    };
    for (const auto& button : buttons) {
        auto* widget = control<QPushButton>(viewer, button.name);
        QCOMPARE(widget->parentWidget(), bottom);
        QCOMPARE(widget->text(), QString::fromUtf8(button.text));
        QCOMPARE(widget->geometry(), button.place);
        QVERIFY(!widget->isDefault());
    }

    // The bands keep their heights when the user resizes the window.
    viewer.resize(800, 600);
    // The new layout may arrive only after events are processed, so this check is repeated until
    // it holds or times out. The bar should end up at y = 564.
    QTRY_COMPARE(bottom->geometry(), QRect(0, 600 - 36, 800, 36));
    QCOMPARE(top->height(), 46);
}

void TestFormMemo::tabOrder() {
    TFMemoInfo viewer;
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    // Focus moves by Tab only in the active window, and without one focusWidget() would be null in
    // the loop.
    QApplication::setActiveWindow(&viewer);
    QStringList order;
    for (int i = 0; i < 4; ++i) {
        // The first Tab is pressed in the memo and must leave it instead of inserting a tab
        // character. Four presses go round once, and the order is not left to right: the save
        // button comes before "Annuler", which stands to its left.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order, QStringList({"Button1", "ButtonSavetoFile", "Annuler", "MemoInfos"}));
}

// The title alone decides the height of the top band: 46 with one, 0 without, whatever the
// caption. ShowText takes no caption, so its row expects an empty one.
void TestFormMemo::titles_data() {
    QTest::addColumn<bool>("viaShowText");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("topBand");

    QTest::newRow("empty title") << false << ""
                                 << "" << 0;
    QTest::newRow("ShowText with Aides") << true << "Aides"
                                         << "" << 46;
    QTest::newRow("title and caption") << false << "Journal"
                                       << "Sauvegarde" << 46;
    QTest::newRow("caption without title") << false << ""
                                           << "Sauvegarde" << 0;
}

void TestFormMemo::titles() {
    QFETCH(bool, viaShowText);
    QFETCH(QString, title);
    QFETCH(QString, caption);
    QFETCH(int, topBand);

    Shown shown;
    ModalDialog<TFMemoInfo> modal([&](TFMemoInfo& viewer) {
        shown = readViewer(viewer);
        // Closing the viewer here is what lets the call below return.
        control<QPushButton>(viewer, "Button1")->click();
    });
    const QString text = QStringLiteral("Attention la restauration sans index");
    if (viaShowText) {
        ShowText(text, title);
    } else {
        ShowTextViewer(text, title, caption);
    }
    QVERIFY2(modal.handled(), qPrintable(modal.failure()));
    QCOMPARE(shown.caption, caption);
    QCOMPARE(shown.title, title);
    QCOMPARE(shown.topBandHeight, topBand);
    // The group box begins where the band ends, so it moves up to the window's edge when the band
    // has no height.
    QCOMPARE(shown.groupBoxTop, topBand);
    QCOMPARE(shown.memoText, text);
    QCOMPARE(shown.focused, QStringLiteral("MemoInfos"));
}

// LF, CR and the pair CR LF each count as one break. Only that order makes a pair, so "\n\r" gives
// two breaks with an empty line between.
void TestFormMemo::lineBreaks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("LF") << "un\ndeux\ntrois" << QStringList{"un", "deux", "trois"};
    QTest::newRow("CR LF") << "un\r\ndeux" << QStringList{"un", "deux"};
    QTest::newRow("lone CR, twice")
        << "Confirmer\r\rAttention" << QStringList{"Confirmer", "", "Attention"};
    QTest::newRow("LF then CR is two breaks") << "un\n\rdeux" << QStringList{"un", "", "deux"};
    QTest::newRow("CR LF CR LF") << "un\r\n\r\ndeux" << QStringList{"un", "", "deux"};
    // A break ends one line and starts another, so a text with one break has two lines even if
    // nothing follows. The empty text still has one.
    QTest::newRow("break at the end") << "un\n" << QStringList{"un", ""};
    QTest::newRow("break alone") << "\r\n" << QStringList{"", ""};
    QTest::newRow("empty") << "" << QStringList{""};
}

void TestFormMemo::lineBreaks() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);

    TFMemoInfo viewer;
    viewer.setText(text);
    auto* memo = control<QPlainTextEdit>(viewer, "MemoInfos");
    // Checked apart from the text because a line separator inside a paragraph also reads back as
    // "\n". The count shows that each break really began a new paragraph.
    QCOMPARE(memo->blockCount(), lines.size());
    QCOMPARE(memo->toPlainText(), lines.join(QLatin1Char('\n')));
}

void TestFormMemo::closing_data() {
    // Holds a key, "title bar" or a button's object name; closing() takes any value it does not
    // recognise as a button name.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("closes");

    QTest::newRow("Fermer") << "Button1" << true;
    QTest::newRow("Annuler") << "Annuler" << true;
    QTest::newRow("title bar") << "title bar" << true;
    QTest::newRow("Escape") << "Escape" << false;
    QTest::newRow("Enter in the memo") << "Return" << false;
    QTest::newRow("Enter on Annuler") << "Return on Annuler" << true;
}

void TestFormMemo::closing() {
    QFETCH(QString, how);
    QFETCH(bool, closes);

    bool closed = false;
    QString memoText;
    ModalDialog<TFMemoInfo> modal([&](TFMemoInfo& viewer) {
        if (how == QLatin1String("title bar")) {
            // Stands for the title bar's button: both send the window a close event.
            viewer.close();
        } else if (how == QLatin1String("Escape")) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else if (how == QLatin1String("Return")) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else if (how == QLatin1String("Return on Annuler")) {
            control<QPushButton>(viewer, "Annuler")->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else {
            control<QPushButton>(viewer, qPrintable(how))->click();
        }
        // Must be read before the click below, which closes the viewer in the rows that expect it
        // to stay open. Without that click ShowText would not return.
        closed = !viewer.isVisible();
        memoText = control<QPlainTextEdit>(viewer, "MemoInfos")->toPlainText();
        if (!closed) {
            control<QPushButton>(viewer, "Annuler")->click();
        }
    });
    // Compared with the earlier listing and not with an empty folder, as the tests share it.
    const QStringList filesBefore = QDir(m_dir.path()).entryList(QDir::Files);
    ShowText(QStringLiteral("texte"), QString());
    QVERIFY2(modal.handled(), qPrintable(modal.failure()));
    QCOMPARE(closed, closes);
    // Nothing was saved anywhere.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), filesBefore);
    if (how == QLatin1String("Return")) {
        // The cursor stands at the start of the text when the viewer opens, so Enter puts the
        // empty line before "texte".
        QCOMPARE(memoText, QStringLiteral("\ntexte"));
    }
}

// Reports trouble through the returned bytes because QVERIFY returns without a value and cannot be
// used in a function that must return one. The caller's comparison then fails and shows the
// description.
QByteArray TestFormMemo::saveThroughDialog(const QString& text, const QString& path,
                                           const std::function<void(TFMemoInfo&)>& edit) {
    QString trouble;
    bool viewerClosed = false;
    ModalDialog<TFMemoInfo> modal([&](TFMemoInfo& viewer) {
        // Runs on the open viewer before the save button is pressed, so its changes belong to what
        // is saved.
        edit(viewer);
        // Has to exist before the click on the save button, since that click does not return until
        // the save dialog has closed.
        ModalDialog<QFileDialog> save([&](QFileDialog& dialog) { chooseFile(dialog, path); });
        saveButton(viewer)->click();
        if (!save.handled()) {
            trouble = save.failure();
        }
        viewerClosed = !viewer.isVisible();
    });
    ShowText(text, QStringLiteral("Aides"));
    // The outer failure is tested first: if the viewer never opened, viewerClosed is still false
    // and the last message would mislead.
    if (!modal.handled()) {
        return "viewer: " + modal.failure().toUtf8();
    }
    if (!trouble.isEmpty()) {
        return "save dialog: " + trouble.toUtf8();
    }
    if (!viewerClosed) {
        return "the viewer stayed open after saving";
    }
    return fileBytes(path);
}

// Whatever break comes in, CR LF is written. Nothing is added at the end: "un" followed by a break
// gives exactly one CR LF, and the empty text gives an empty file.
void TestFormMemo::savedFormat_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("LF only") << "un\ndeux\ntrois" << QByteArray("un\r\ndeux\r\ntrois");
    QTest::newRow("lone CR and CR LF") << "un\rdeux\r\ntrois" << QByteArray("un\r\ndeux\r\ntrois");
    QTest::newRow("empty line kept") << "un\n\ndeux" << QByteArray("un\r\n\r\ndeux");
    QTest::newRow("break at the end") << "un\n" << QByteArray("un\r\n");
    QTest::newRow("empty") << "" << QByteArray();
    // The byte literal is split because a hex escape swallows every hex digit after it: "\xa9"
    // directly before "cup" or "es" would take in the c or the e.
    QTest::newRow("accents, UTF-8 without mark") << QStringLiteral("récupérer les données")
                                                 << QByteArray("r\xc3\xa9"
                                                               "cup\xc3\xa9rer les donn\xc3\xa9"
                                                               "es");
    // QTextDocument::toPlainText() turns a no-break space into an ordinary one, so this row fails
    // if the saved text is taken from there unchanged.
    QTest::newRow("no-break space kept") << QStringLiteral("a\u00a0b")
                                         << QByteArray("a\xc2\xa0"
                                                       "b");
}

void TestFormMemo::savedFormat() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    const QString path = freshPath(QStringLiteral("aide"));
    QCOMPARE(saveThroughDialog(text, path, [](TFMemoInfo&) {}), bytes);
    // The name is used as chosen: no extension added.
    QVERIFY(QFileInfo(path).isFile());
    // The pattern requires a dot, so it finds "aide.txt" but not "aide" itself.
    QVERIFY(QDir(m_dir.path()).entryList({"aide.*"}, QDir::Files).isEmpty());
}

void TestFormMemo::editedTextIsSaved() {
    const QString path = freshPath(QStringLiteral("edite.txt"));
    const QByteArray saved =
        saveThroughDialog(QStringLiteral("un\ndeux"), path, [](TFMemoInfo& viewer) {
            auto* memo = control<QPlainTextEdit>(viewer, "MemoInfos");
            // The cursor starts at the top of the text, so it is first moved behind "deux".
            QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(memo, QStringLiteral(" modifi"));
            // Built by hand so that the event carries the letter "é" itself as its text.
            QKeyEvent eAcute(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("é"));
            QApplication::sendEvent(memo, &eAcute);
            QTest::keyClick(memo, Qt::Key_Return);
            QTest::keyClicks(memo, QStringLiteral("trois"));
            // A line break typed with Shift+Enter is a line break too.
            QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
            QTest::keyClicks(memo, QStringLiteral("quatre"));
            QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
            QTest::keyClick(memo, Qt::Key_Delete);
        });
    // The last two keys go to the start and delete the "u" of "un". Shift+Enter leaves a line
    // separator inside the paragraph and starts no new one, yet it too must reach the file as CR
    // LF, between "trois" and "quatre".
    QCOMPARE(saved, QByteArray("n\r\ndeux modifi\xc3\xa9\r\ntrois\r\nquatre"));
}

void TestFormMemo::existingFileIsOverwritten() {
    const QString path = freshPath(QStringLiteral("existant.txt"));
    {
        // The inner scope closes the file before the viewer writes to the same path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Much longer than the 5 bytes of "court", so any old content left behind would show.
        file.write(QByteArray(5000, 'x'));
    }
    QCOMPARE(saveThroughDialog(QStringLiteral("court"), path, [](TFMemoInfo&) {}),
             QByteArray("court"));
}

void TestFormMemo::cancellingTheSaveDialogClosesTheViewer() {
    const QString path = freshPath(QStringLiteral("annule.txt"));
    bool viewerClosed = false;
    QString saveDialogSettings;
    ModalDialog<TFMemoInfo> modal([&](TFMemoInfo& viewer) {
        ModalDialog<QFileDialog> save([&](QFileDialog& dialog) {
            QStringList settings;
            // The settings are collected as one string and compared later, as a failing QCOMPARE
            // inside the lambda would leave only the lambda. The canonical path resolves links,
            // through which a temporary folder may be reached.
            settings << dialog.objectName() << QString::number(dialog.acceptMode())
                     << dialog.defaultSuffix() << dialog.nameFilters().join(';')
                     << QString::number(dialog.testOption(QFileDialog::DontConfirmOverwrite))
                     << QDir(dialog.directory()).canonicalPath();
            saveDialogSettings = settings.join('|');
            // The path is filled in before the dialog is rejected, so a save in spite of the
            // cancel would create this very file.
            dialog.selectFile(path);
            dialog.reject();
        });
        saveButton(viewer)->click();
        viewerClosed = save.handled() && !viewer.isVisible();
    });
    const QStringList filesBefore = QDir(m_dir.path()).entryList(QDir::Files);
    ShowText(QStringLiteral("texte"), QString());
    QVERIFY2(modal.handled(), qPrintable(modal.failure()));
    QVERIFY(viewerClosed);
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), filesBefore);
    // No filter, no extension, no question before replacing a file; it
    // opens in the working folder.
    QCOMPARE(saveDialogSettings, QStringLiteral("SaveDialog|%1||All Files (*)|1|%2")
                                     .arg(int(QFileDialog::AcceptSave))
                                     .arg(QDir(m_dir.path()).canonicalPath()));
}

void TestFormMemo::failedWriteKeepsTheViewerOpen() {
    const QString path = freshPath(QStringLiteral("occupe.txt"));
    // Created before the first click so that it counts save dialogs over both presses.
    ShowCounter<QFileDialog> saveDialogs;
    QString boxName;
    QString boxTitle;
    QString boxText;
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    bool openAfterFailure = false;
    QString memoAfterFailure;
    bool closedAfterSecondPress = false;
    ModalDialog<TFMemoInfo> modal([&](TFMemoInfo& viewer) {
        ModalDialog<QFileDialog> save([&](QFileDialog& dialog) {
            // Another program puts a folder there right after the choice.
            QObject::connect(&dialog, &QDialog::accepted, [&] { QDir().mkdir(path); });
            // The accepted signal comes after the dialog's own checks. The path is therefore still
            // free when checked and a folder by the time the viewer tries to write a file there.
            chooseFile(dialog, path);
        });
        // Set up before the click as well: the error box appears within that same click, once the
        // save dialog has gone.
        ModalDialog<QMessageBox> error([&](QMessageBox& box) {
            boxName = box.objectName();
            boxTitle = box.windowTitle();
            boxText = box.text();
            boxIcon = box.icon();
            // The folder is removed while the error box still holds up the viewer, so the path is
            // free again for the second press.
            QDir().rmdir(path);
            box.button(QMessageBox::Ok)->click();
        });
        saveButton(viewer)->click();
        // Read between the two presses. The handlers must have run too, or an open viewer would
        // only mean that no save was tried.
        openAfterFailure = viewer.isVisible() && save.handled() && error.handled();
        memoAfterFailure = control<QPlainTextEdit>(viewer, "MemoInfos")->toPlainText();
        saveButton(viewer)->click();
        closedAfterSecondPress = !viewer.isVisible();
    });
    ShowText(QStringLiteral("un\ndeux"), QStringLiteral("Aides"));
    QVERIFY2(modal.handled(), qPrintable(modal.failure()));
    QVERIFY(openAfterFailure);
    QCOMPARE(memoAfterFailure, QStringLiteral("un\ndeux"));
    QCOMPARE(boxName, QStringLiteral("StandardErrorBox"));
    QCOMPARE(boxIcon, QMessageBox::Critical);
    QCOMPARE(boxTitle, QStringLiteral("Tst_formmemo"));
    // Only the beginning and the final full stop are fixed. The length test asks for at least one
    // character between them, so the message must give some reason.
    const QString named = QStringLiteral("Impossible de créer le fichier \"%1\". ").arg(path);
    QVERIFY2(boxText.startsWith(named) && boxText.size() > named.size() + 1 &&
                 boxText.endsWith(QLatin1Char('.')),
             qPrintable(boxText));
    // The second press wrote the same file without asking again.
    QVERIFY(closedAfterSecondPress);
    QCOMPARE(saveDialogs.count(), 1);
    QCOMPARE(fileBytes(path), QByteArray("un\r\ndeux"));
    qInfo("the error box read: %s", qPrintable(boxText));
}

void TestFormMemo::viewerLivesForOneCall() {
    ModalDialog<TFMemoInfo> modal(
        [](TFMemoInfo& viewer) { control<QPushButton>(viewer, "Button1")->click(); });
    ShowText(QStringLiteral("texte"), QStringLiteral("Aides"));
    QVERIFY2(modal.handled(), qPrintable(modal.failure()));
    // An object released with deleteLater() goes only when its delete event is handled. No event
    // loop runs here, so those events are sent by hand before the search for a remaining viewer.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QVERIFY(qobject_cast<TFMemoInfo*>(window) == nullptr);
    }
}

QTEST_MAIN(TestFormMemo)
#include "tst_formmemo.moc"
