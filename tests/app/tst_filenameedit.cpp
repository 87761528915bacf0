/*
 * Checks how the text of a file name box is read, quoted and turned into a path, and where its
 * browse dialog opens. The FileNameText slots are tables of text in and text out. The browse slots
 * drive a real TFilenameEdit through the helper browse(), which copies what the dialog showed into
 * a DialogSeen, because the comparisons run after the dialog has closed. The paths that must exist
 * sit in one temporary folder, which initTestCase() fills first: several rows differ only in
 * whether a file or folder is there.
 */
#include "ModalDialog.h"
#include "app/FileNameText.h"
#include "app/FilenameEdit.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QtTest>

namespace {

// Descriptions and patterns alternate between the bars, and a semicolon separates patterns inside
// one field, so these six fields make three filters. The bar that ends a line of the literal is
// needed, or two fields would run together.
const QString RestoreFilter = QStringLiteral("fichier interbase GBK et zippé GBZ|*.gbk;*.gbz|"
                                             "fichier interbase zippé GBZ|*.gbz|"
                                             "fichier interbase GBK|*.gbk");

// What the test saw of the browse dialog while it was open.
struct DialogSeen {
    // browse() fills this struct by position. Three of the four fields are strings, so swapping
    // two of them here would still compile and mix up the checks.
    QString title;
    QStringList nameFilters;
    QString directory;
    // Taken from the edit, not from the dialog, at the moment the dialog is open.
    QString initialDir;
};

// Makes an empty file. The folder must exist already, since opening a QFile for writing creates
// none. A failed QVERIFY2 marks the test as failed but returns from this function only, so the
// caller goes on.
void touch(const QString& path) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

} // namespace

// QtTest runs initTestCase() once before the other slots, then each test slot once per row of the
// slot with the same name plus "_data". Renaming one of a pair without the other cuts the test
// from its rows.
class TestFilenameEdit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void firstWord_data();
    void firstWord();
    void fileName_data();
    void fileName();
    void folderPart_data();
    void folderPart();
    void shownPath_data();
    void shownPath();
    void qtFilter_data();
    void qtFilter();
    void extension_data();
    void extension();
    void browseShowsTheChosenFile_data();
    void browseShowsTheChosenFile();
    void browseOpensInTheFolderOfTheBox_data();
    void browseOpensInTheFolderOfTheBox();

private:
    // Replaces "@" in `text` with the temporary folder.
    QString here(QString text) const { return text.replace(QLatin1Char('@'), dir.path()); }
    // Runs Browse() and acts on the dialog: chooses `choose`, or cancels when it is empty.
    // Returns what went wrong with the dialog, empty when nothing did.
    QString browse(TFilenameEdit& edit, const QString& choose, DialogSeen& seen);

    // Shared by the rows of every table that uses "@". It is removed with its contents when the
    // test object is destroyed.
    QTemporaryDir dir;
};

void TestFilenameEdit::initTestCase() {
    QVERIFY(dir.isValid());
    // A blank in the temporary path itself would spoil the expected texts: the first word of
    // "@/three short words.gbk" would end inside the folder, and "@/plain/base.gbk" would need
    // quotes.
    QVERIFY(!dir.path().contains(QLatin1Char(' ')));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("with blank")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("plain")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("other")));
    // The folders come first because touch() cannot create them. "three short words.gbk",
    // "absent.gbk" and "nowhere" are left out on purpose: the rows that name them need them
    // missing.
    touch(dir.filePath(QStringLiteral("with blank/backup file.gbz")));
    touch(dir.filePath(QStringLiteral("plain/base.gbk")));
    touch(dir.filePath(QStringLiteral("two words.gbk")));
}

void TestFilenameEdit::firstWord_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // A plain literal streamed into a row is stored as a QString, which is why it fits the column
    // type declared above.
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks only") << "   "
                                 << "";
    QTest::newRow("one word") << "/a/b.gbk"
                              << "/a/b.gbk";
    QTest::newRow("leading blanks skipped") << "  /a/b.gbk"
                                            << "/a/b.gbk";
    QTest::newRow("ends at a blank") << "/a/b c.gbk"
                                     << "/a/b";
    QTest::newRow("ends at a tab") << "/a/b\tc.gbk"
                                   << "/a/b";
    QTest::newRow("quoted with blank") << "\"/a b/c.gbk\""
                                       << "/a b/c.gbk";
    QTest::newRow("quoted then more words") << "\"/a b/c.gbk\" d e"
                                            << "/a b/c.gbk";
    // Quotes can open and close in mid-word: the blank between c and d is inside them and stays,
    // the one after e is outside and ends the word, so f is dropped.
    QTest::newRow("quotes inside a word") << "ab\"c d\"e f"
                                          << "abc de";
    QTest::newRow("unclosed quote runs to the end") << "\"a b"
                                                    << "a b";
    // The quotes make a word of their own, though an empty one, so "b" is not taken in its place.
    QTest::newRow("empty quotes") << "\"\" b"
                                  << "";
}

void TestFilenameEdit::firstWord() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(FileNameText::firstWord(text), expected);
}

void TestFilenameEdit::fileName_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The whole text is tried as an existing file before it is cut into words. This file was
    // created, so its blank is kept; the missing "three short words.gbk" below falls back to its
    // first word.
    QTest::newRow("existing name with blanks is used whole") << "@/two words.gbk"
                                                             << "@/two words.gbk";
    QTest::newRow("existing name in a folder with a blank") << "@/with blank/backup file.gbz"
                                                            << "@/with blank/backup file.gbz";
    QTest::newRow("missing name with blanks gives its first word") << "@/three short words.gbk"
                                                                   << "@/three";
    QTest::newRow("quoted name loses its quotes") << "\"@/with blank/backup file.gbz\""
                                                  << "@/with blank/backup file.gbz";
    // "with blank" exists, but as a folder, so the whole text does not count as a file name and
    // the first word is used.
    QTest::newRow("folder with a blank is not a file") << "@/with blank"
                                                       << "@/with";
    QTest::newRow("existing name without blanks") << "@/plain/base.gbk"
                                                  << "@/plain/base.gbk";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks only") << "  "
                                 << "";
}

void TestFilenameEdit::fileName() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(FileNameText::fileName(here(text)), here(expected));
}

// These paths need not exist: the folder is read from the text alone, up to and including its last
// slash.
void TestFilenameEdit::folderPart_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("file in folders") << "/a/b c/d.gbk"
                                     << "/a/b c/";
    QTest::newRow("file at the root") << "/d.gbk"
                                      << "/";
    QTest::newRow("folder with its separator") << "/a/b/"
                                               << "/a/b/";
    // No slash gives an empty folder, not "." or the current folder.
    QTest::newRow("bare name") << "d.gbk"
                               << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestFilenameEdit::folderPart() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(FileNameText::folderPart(path), expected);
}

// Quoting is the reverse of firstWord(): "/a b/c.gbz" gets quotes, so that firstWord() reads the
// whole path back instead of stopping at "/a". Without a blank the path stays bare.
void TestFilenameEdit::shownPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blank in the folder") << "/a b/c.gbz"
                                         << "\"/a b/c.gbz\"";
    QTest::newRow("blank in the name") << "/a/b c.gbz"
                                       << "\"/a/b c.gbz\"";
    QTest::newRow("no blank") << "/a/c.gbz"
                              << "/a/c.gbz";
}

void TestFilenameEdit::shownPath() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(FileNameText::shownPath(path), expected);
}

void TestFilenameEdit::qtFilter_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expected");
    // Each pair becomes "description (patterns)", a semicolon between patterns becomes a blank,
    // and ";;" joins the filters, which is the form QFileDialog takes. The order is kept.
    QTest::newRow("restore box") << RestoreFilter
                                 << "fichier interbase GBK et zippé GBZ (*.gbk *.gbz);;"
                                    "fichier interbase zippé GBZ (*.gbz);;"
                                    "fichier interbase GBK (*.gbk)";
    QTest::newRow("database box") << "fichier interbase GDB|*.gdb"
                                  << "fichier interbase GDB (*.gdb)";
    // No filter has to give an empty text, not an empty pair of parentheses.
    QTest::newRow("none") << ""
                          << "";
}

void TestFilenameEdit::qtFilter() {
    QFETCH(QString, filter);
    QFETCH(QString, expected);
    QCOMPARE(FileNameText::qtFilter(filter), expected);
}

void TestFilenameEdit::extension_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("gbz") << "/a/b.gbz"
                         << ".gbz";
    QTest::newRow("letters kept as typed") << "/a/b.GBZ"
                                           << ".GBZ";
    QTest::newRow("last full stop counts") << "/a/b.tar.gbk"
                                           << ".gbk";
    // The only full stop stands before the last slash, so it belongs to the folder and the file
    // has no extension.
    QTest::newRow("full stop only in a folder name") << "/a.gbz/b"
                                                     << "";
    QTest::newRow("full stop in folder and name") << "/a.d/b.gbk"
                                                  << ".gbk";
    QTest::newRow("no full stop") << "b"
                                  << "";
    // A final full stop counts as an extension of one character, which keeps "b." apart from "b".
    QTest::newRow("ends with a full stop") << "b."
                                           << ".";
    QTest::newRow("empty") << ""
                           << "";
}

void TestFilenameEdit::extension() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(FileNameText::extension(path), expected);
}

// The watcher is made before edit.browse(), so the lambda can act on the dialog while that call is
// still running. It captures the arguments by reference, which holds because the watcher ends with
// this function.
QString TestFilenameEdit::browse(TFilenameEdit& edit, const QString& choose, DialogSeen& seen) {
    ModalDialog<QFileDialog> modal([&](QFileDialog& dialog) {
        // Read before the dialog is accepted or rejected, since a choice moves the edit's initial
        // folder to that of the file.
        seen = {dialog.windowTitle(), dialog.nameFilters(), dialog.directory().absolutePath(),
                edit.initialDir()};
        if (choose.isEmpty()) {
            dialog.reject();
        } else {
            // Typed as a user would: selectFile() leaves alone the name box that has the focus.
            dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(choose);
            // accept() is protected in QFileDialog and public in QDialog.
            static_cast<QDialog&>(dialog).accept();
        }
    });
    edit.browse();
    return modal.failure();
}

void TestFilenameEdit::browseShowsTheChosenFile_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("folder");
    QTest::newRow("blank in the path") << "@/with blank/backup file.gbz"
                                       << "\"@/with blank/backup file.gbz\""
                                       << "@/with blank/";
    QTest::newRow("no blank") << "@/plain/base.gbk"
                              << "@/plain/base.gbk"
                              << "@/plain/";
}

void TestFilenameEdit::browseShowsTheChosenFile() {
    QFETCH(QString, chosen);
    QFETCH(QString, shown);
    QFETCH(QString, folder);
    TFilenameEdit edit;
    edit.setFilter(RestoreFilter);
    // Neither row chooses a file in "other", so the later change of the initial folder can be
    // seen.
    edit.setInitialDir(dir.filePath(QStringLiteral("other")));
    edit.show();

    DialogSeen seen;
    const QString failure = browse(edit, here(chosen), seen);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    QCOMPARE(seen.title, QStringLiteral("Browse"));
    QCOMPARE(seen.nameFilters,
             QStringList({"fichier interbase GBK et zippé GBZ (*.gbk *.gbz)",
                          "fichier interbase zippé GBZ (*.gbz)", "fichier interbase GBK (*.gbk)"}));
    // absolutePath() gives no final slash, so the folder is compared without one.
    QCOMPARE(seen.directory, dir.filePath(QStringLiteral("other")));
    QCOMPARE(edit.text(), here(shown));
    // The box shows the quoted form while fileName() gives the bare path, ready to open.
    QCOMPARE(edit.fileName(), here(chosen));
    // The next browse starts where this file was found. For "@/plain/base.gbk" that is "@/plain/",
    // with the slash that folderPart() keeps.
    QCOMPARE(edit.initialDir(), here(folder));
}

// An existing folder in the box wins and comes with a final slash. Otherwise the folder set
// beforehand stays exactly as given, "@/other" without a slash.
void TestFilenameEdit::browseOpensInTheFolderOfTheBox_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("opensIn");
    QTest::newRow("existing file") << "@/plain/base.gbk"
                                   << "@/plain/";
    QTest::newRow("missing file in an existing folder") << "@/plain/absent.gbk"
                                                        << "@/plain/";
    QTest::newRow("quoted name in a folder with a blank") << "\"@/with blank/absent.gbz\""
                                                          << "@/with blank/";
    // The text is no existing file, so its first word "@/plain/absent.gbk" counts, and the folder
    // of that word exists.
    QTest::newRow("first word of a missing name") << "@/plain/absent.gbk and more"
                                                  << "@/plain/";
    QTest::newRow("folder that does not exist") << "@/nowhere/absent.gbk"
                                                << "@/other";
    QTest::newRow("bare name") << "absent.gbk"
                               << "@/other";
    QTest::newRow("empty box") << ""
                               << "@/other";
}

void TestFilenameEdit::browseOpensInTheFolderOfTheBox() {
    QFETCH(QString, text);
    QFETCH(QString, opensIn);
    TFilenameEdit edit;
    edit.setInitialDir(dir.filePath(QStringLiteral("other")));
    edit.setText(here(text));
    edit.show();

    DialogSeen seen;
    // An empty choice makes the helper cancel the dialog.
    const QString failure = browse(edit, QString(), seen);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    QCOMPARE(seen.initialDir, here(opensIn));
    // cleanPath() drops the final slash that some rows have, then both sides get one: "@/plain/"
    // and "@/plain" both end as "@/plain/".
    QCOMPARE(seen.directory + QLatin1Char('/'), QDir::cleanPath(here(opensIn)) + QLatin1Char('/'));
    // Cancelling keeps the box as it was.
    QCOMPARE(edit.text(), here(text));
    // The initial folder has moved to that of the box even though nothing was chosen.
    QCOMPARE(edit.initialDir(), here(opensIn));
}

QTEST_MAIN(TestFilenameEdit)
#include "tst_filenameedit.moc"
