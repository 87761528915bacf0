// The line counter of the main window, against exact numbers of output lines
// that only the fake client library can produce.
#include "FakeClient.h"
#include "ModalDialog.h"
#include "app/SaveRestoreU.h"
#include "dialogs/FormShowMessage.h"
#include "ui_SaveRestoreU.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The fake library takes a plain function pointer, which cannot capture anything, so the callback
// finds the form through this variable. It must be set before the click that starts the queries.
TFormSaveRestore* window = nullptr;
QStringList seenCaptions;

// Notes the caption as it stands at each query; the argument is not used.
void recordCaption(int) {
    seenCaptions << window->ui()->LabelCount->text();
}

} // namespace

class TestLineCount : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void lineCaptions_data();
    void lineCaptions();

private:
    QTemporaryDir dir;
};

void TestLineCount::initTestCase() {
    QVERIFY(dir.isValid());
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    QVERIFY2(FakeClient::library().load(), qPrintable(FakeClient::library().errorString()));
}

void TestLineCount::lineCaptions_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<QStringList>("expected");
    const QString none;
    // N lines take N + 1 queries, and the caption changes at every tenth. With 25 lines there are
    // 26 entries: 9 empty, then "10" for queries 10 to 19, then "20" for queries 20 to 26.
    QTest::newRow("8 lines") << 8 << QStringList(9, none);
    QTest::newRow("9 lines") << 9 << QStringList(9, none) + QStringList{"10"};
    QTest::newRow("25 lines") << 25
                              << QStringList(9, none) + QStringList(10, "10") +
                                     QStringList(7, "20");
}

void TestLineCount::lineCaptions() {
    QFETCH(int, lines);
    QFETCH(QStringList, expected);
    FakeClient::setMode("lines:" + QByteArray::number(lines));
    FakeClient::reset();
    FakeClient::function<void (*)(void (*)(int))>("fake_fbclient_on_query")(recordCaption);

    TFormSaveRestore form;
    window = &form;
    seenCaptions.clear();
    form.show();
    // The starting text differs from the empty caption expected at the first query, so the list
    // also shows that the label was cleared by then.
    QCOMPARE(form.ui()->LabelCount->text(), QStringLiteral("Lignes : "));
    form.ui()->EditBaseName->setText(QStringLiteral("/srv/base.fdb"));
    form.ui()->FilenameEditSave->setText(dir.filePath(QStringLiteral("out.gbk")));

    // The fake server writes no file, so the copy fails after the line loop.
    ModalDialog<TShowMessageForm> message([](TShowMessageForm& dialog) {
        QVERIFY(dialog.findChild<QLabel*>("LabelMsg")->text().startsWith("Impossible de copier"));
        dialog.findChild<QPushButton*>("Valider")->click();
    });
    form.ui()->ButtonSave->click();
    QVERIFY2(message.handled(), qPrintable(message.failure()));

    QCOMPARE(seenCaptions, expected);
    // The count includes the query after the last line: 26 for 25 lines.
    QCOMPARE(form.lineCount(), lines + 1);
    // The label is not brought up to the exact total at the end; after 26 queries it still shows
    // "20".
    QCOMPARE(form.ui()->LabelCount->text(), expected.last());
    window = nullptr;
}

QTEST_MAIN(TestLineCount)
#include "tst_linecount.moc"
