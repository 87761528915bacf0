/*
 * Checks how a check box turns its state into an SQL condition and a label text, alone, chained
 * with other conditions, and when built from a form. One data table drives the single-box test:
 * each row sets state, enabled setting and texts, then names the strings expected back. The append
 * tests pass one string from control to control, each extending it in place, so call order decides
 * which clause stands bare and which is joined with " and (...) ". The last test takes its boxes
 * from the generated form class and works one with a mouse click.
 */
#include "controls/ZELCheckBox.h"
#include "controls/ZELDatasetCheckListBox.h"
#include "ui_FilterForm.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// The tests fill this with braces, so the field order matters: swapping two strings would still
// compile.
struct BoxSetup {
    QString clauseTrue;
    QString clauseFalse;
    QString caption;
};

// Leaves the check state and the enabled setting alone; each test sets those itself.
void setUp(TZELCheckBox& box, const BoxSetup& setup) {
    box.setSQLclauseTrue(setup.clauseTrue);
    box.setSQLclauseFalse(setup.clauseFalse);
    box.setText(setup.caption);
}

} // namespace

class TestZELCheckBox : public QObject {
    Q_OBJECT

private slots:
    void clauseAndLabel_data();
    void clauseAndLabel();
    void ownEnabledSettingCountsNotTheParents();
    void appendClauses_data();
    void appendClauses();
    void appendThroughTheInterface();
    void promotedInUiForm();
};

// Qt Test pairs this with clauseAndLabel by the _data suffix and runs that slot once per row. The
// column names must match the QFETCH names there.
void TestZELCheckBox::clauseAndLabel_data() {
    QTest::addColumn<Qt::CheckState>("state");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("clauseTrue");
    QTest::addColumn<QString>("clauseFalse");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("withAnd");
    QTest::addColumn<QString>("clause");
    QTest::addColumn<QString>("label");

    const QString a = "A = 1", b = "B = 2", cap = "Actifs";
    // clang-format off
    QTest::newRow("checked")                 << Qt::Checked          << true  << a  << b  << cap << false << "A = 1"            << "Actifs; ";
    // The joined form wraps the whole clause, so one that contains an "or" keeps its meaning
    // beside other conditions.
    QTest::newRow("checked, with and")       << Qt::Checked          << true  << a  << b  << cap << true  << " and (A = 1) "    << "Actifs; ";
    QTest::newRow("unchecked")               << Qt::Unchecked        << true  << a  << b  << cap << false << "B = 2"            << "";
    QTest::newRow("unchecked, with and")     << Qt::Unchecked        << true  << a  << b  << cap << true  << " and (B = 2) "    << "";
    // Grayed behaves as unchecked: it takes the false clause and gives no label.
    QTest::newRow("grayed")                  << Qt::PartiallyChecked << true  << a  << b  << cap << false << "B = 2"            << "";
    QTest::newRow("grayed, with and")        << Qt::PartiallyChecked << true  << a  << b  << cap << true  << " and (B = 2) "    << "";
    QTest::newRow("disabled checked")        << Qt::Checked          << false << a  << b  << cap << false << ""                 << "";
    QTest::newRow("disabled checked, and")   << Qt::Checked          << false << a  << b  << cap << true  << ""                 << "";
    QTest::newRow("disabled unchecked")      << Qt::Unchecked        << false << a  << b  << cap << true  << ""                 << "";
    QTest::newRow("disabled grayed")         << Qt::PartiallyChecked << false << a  << b  << cap << false << ""                 << "";
    // An empty clause stays empty even when joined, so no " and () " can arise. The label depends
    // on the caption, not the clause, and still appears.
    QTest::newRow("empty true clause")       << Qt::Checked          << true  << "" << b  << cap << false << ""                 << "Actifs; ";
    QTest::newRow("empty true clause, and")  << Qt::Checked          << true  << "" << b  << cap << true  << ""                 << "Actifs; ";
    QTest::newRow("empty false clause, and") << Qt::Unchecked        << true  << a  << "" << cap << true  << ""                 << "";
    // Without a caption the separator is dropped too: the label is "" and not "; ".
    QTest::newRow("empty caption")           << Qt::Checked          << true  << a  << b  << ""  << false << "A = 1"            << "";
    QTest::newRow("clause kept as given")    << Qt::Checked          << true  << " X in (1, 2) " << b << cap << false << " X in (1, 2) " << "Actifs; ";
    QTest::newRow("clause as given, and")    << Qt::Checked          << true  << " X in (1, 2) " << b << cap << true  << " and ( X in (1, 2) ) " << "Actifs; ";
    // clang-format on
}

void TestZELCheckBox::clauseAndLabel() {
    QFETCH(Qt::CheckState, state);
    QFETCH(bool, enabled);
    QFETCH(QString, clauseTrue);
    QFETCH(QString, clauseFalse);
    QFETCH(QString, caption);
    QFETCH(bool, withAnd);
    QFETCH(QString, clause);
    QFETCH(QString, label);

    TZELCheckBox box;
    setUp(box, {clauseTrue, clauseFalse, caption});
    // Only the grayed rows run on a three-state box; the others use an ordinary two-state one.
    box.setTristate(state == Qt::PartiallyChecked);
    box.setCheckState(state);
    box.setEnabled(enabled);

    QCOMPARE(box.GetClause(withAnd), clause);
    QCOMPARE(box.GetLabelText("; "), label);
    // With an empty separator "Actifs; " shrinks to "Actifs", while a row that expects no label
    // must still give none.
    QCOMPARE(box.GetLabelText(""), label.isEmpty() ? QString() : caption);
}

// The box's own enabled setting decides, as a form may disable a whole group
// of filters for display while their boxes still say what they filter.
void TestZELCheckBox::ownEnabledSettingCountsNotTheParents() {
    QWidget group;
    auto* box = new TZELCheckBox(&group);
    setUp(*box, {"A = 1", "B = 2", "Actifs"});
    box->setChecked(true);
    // Disabling the parent makes isEnabled() false on the box but leaves the box's own setting as
    // it was. So isEnabled() cannot be what GetClause() goes by.
    group.setEnabled(false);
    QVERIFY(!box->isEnabled());

    QCOMPARE(box->GetClause(true), " and (A = 1) ");
    QCOMPARE(box->GetLabelText(", "), "Actifs, ");

    // The group is enabled again so that only the box's own setting can explain the empty results.
    group.setEnabled(true);
    box->setEnabled(false);
    QCOMPARE(box->GetClause(false), "");
    QCOMPARE(box->GetLabelText(", "), "");
}

void TestZELCheckBox::appendClauses_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("clauses");
    QTest::addColumn<QString>("result");

    // "A" meets an empty string and stands bare, the empty clause changes nothing, and "C" finds
    // text before it and arrives as " and (C) ".
    QTest::newRow("A, empty, C") << "" << QStringList{"A", "", "C"} << "A and (C) ";
    QTest::newRow("first empty: next stands bare") << "" << QStringList{"", "B"} << "B";
    // Each joined clause brings a space at both ends, hence the two spaces after "(B)".
    QTest::newRow("three") << "" << QStringList{"A", "B", "C"} << "A and (B)  and (C) ";
    QTest::newRow("all empty") << "" << QStringList{"", "", ""} << "";
    // Text already in the string counts as an earlier condition, so even the first clause is
    // joined.
    QTest::newRow("after a given condition") << "X = 0" << QStringList{"", "A"} << "X = 0 and (A) ";
    QTest::newRow("given condition kept") << "X = 0" << QStringList{""} << "X = 0";
}

void TestZELCheckBox::appendClauses() {
    QFETCH(QString, start);
    QFETCH(QStringList, clauses);
    QFETCH(QString, result);

    // Held by pointer because a QObject can be neither copied nor moved, which a growing vector
    // would require.
    std::vector<std::unique_ptr<TZELCheckBox>> boxes;
    QString clause = start;
    for (const QString& text : clauses) {
        boxes.push_back(std::make_unique<TZELCheckBox>());
        boxes.back()->setSQLclauseTrue(text);
        // Would show up in the result if a checked box used its false clause.
        boxes.back()->setSQLclauseFalse("NEVER");
        boxes.back()->setChecked(true);
        boxes.back()->AppendClause(clause);
    }
    QCOMPARE(clause, result);
}

void TestZELCheckBox::appendThroughTheInterface() {
    TZELCheckBox a, b, c;
    a.setSQLclauseFalse("A");
    b.setSQLclauseTrue("B");
    b.setEnabled(false);
    c.setSQLclauseFalse("C");
    QString clause;
    for (IZELFilterControl* control :
         {static_cast<IZELFilterControl*>(&a), static_cast<IZELFilterControl*>(&b),
          static_cast<IZELFilterControl*>(&c)})
        AppendControlClause(clause, *control);
    QCOMPARE(clause, "A and (C) ");
}

void TestZELCheckBox::promotedInUiForm() {
    QWidget form;
    Ui::FilterForm ui;
    ui.setupUi(&form);

    // Compiles only because the form declares this widget as a TZELCheckBox, not as a plain
    // QCheckBox.
    TZELCheckBox* box = ui.CheckBoxActifs;
    QCOMPARE(box->SQLclauseTrue(), "ACTIF = 1");
    // Reading by name works only for a registered Qt property; an unknown name would give an empty
    // string.
    QCOMPARE(box->property("SQLclauseFalse").toString(), "ACTIF = 0");
    QCOMPARE(ui.CheckBoxNoIndex->SQLclauseTrue(), "");
    QCOMPARE(ui.CheckBoxNoIndex->SQLclauseFalse(), "");
    QCOMPARE(ui.ListBoxVilles->Fieldname(), "VILLE_ID");
    QCOMPARE(ui.ListBoxVilles->FieldLabel(), "Ville");
    QCOMPARE(ui.ListBoxVilles->CheckFieldName(), "COCHE");
    QVERIFY(ui.ListBoxVilles->StringIdentifiers());

    // Both the user's click and the program's change raise toggled.
    QSignalSpy toggled(box, &QCheckBox::toggled);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // On the check mark: the box is as wide as the form, its text is not.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(toggled.at(0).at(0).toBool(), true);
    QCOMPARE(box->GetClause(false), "ACTIF = 1");
    box->setChecked(false);
    QCOMPARE(toggled.count(), 2);
    QCOMPARE(toggled.at(1).at(0).toBool(), false);
    QCOMPARE(box->GetClause(true), " and (ACTIF = 0) ");
}

// Widgets need the QApplication this macro creates. The include after it supplies the meta-object
// code for a Q_OBJECT class declared in a .cpp.
QTEST_MAIN(TestZELCheckBox)
#include "tst_zelcheckbox.moc"
