/*
 * Checks how a check list turns item states into lists of texts and identifiers, and how its
 * dataset variant builds an SQL "in" condition and a label from them. The helper fill() adds one
 * item per mark and sets the identifiers, which belong to the items by position; marksOf() reads
 * the states back in the same signs. The tests then change states or settings and compare the
 * results. The last one chains lists and check boxes on one condition string, where the order of
 * calls decides who gets the "and".
 */
#include "controls/ZELCheckBox.h"
#include "controls/ZELDatasetCheckListBox.h"
#include "exceptions/Exception.h"

#include <QtTest>

namespace {

// Adds one item per mark: 'x' checked, '.' unchecked, '?' grayed; the
// identifiers are the given ones, which may be fewer than the items.
void fill(TZELCheckListBox& box, const QString& marks, const QStringList& texts,
          const QStringList& identifiers) {
    for (int i = 0; i < marks.size(); ++i) {
        const Qt::CheckState state = marks[i] == u'x'   ? Qt::Checked
                                     : marks[i] == u'?' ? Qt::PartiallyChecked
                                                        : Qt::Unchecked;
        // The marks decide how many items there are. value(i) gives an empty text past the end of
        // the list, where operator[] would be out of range.
        box.AddCheckItem(texts.value(i))->setCheckState(state);
    }
    // Assigns to the box's own list, so whatever identifiers it held are replaced as a whole.
    box.Identifiers() = identifiers;
}

QString marksOf(const TZELCheckListBox& box) {
    QString marks;
    for (int i = 0; i < box.count(); ++i) {
        const Qt::CheckState state = box.item(i)->checkState();
        marks += state == Qt::Checked ? u'x' : state == Qt::PartiallyChecked ? u'?' : u'.';
    }
    return marks;
}

// "L'Haÿ" holds an apostrophe, which makes the quoting rules visible. Towns and identifiers pair
// by index, so Lyon is "30".
const QStringList Towns{"Paris", "L'Haÿ", "Lyon", "Brest"};
const QStringList Ids{"10", "20", "30", "40"};

} // namespace

class TestZELCheckListBox : public QObject {
    Q_OBJECT

private slots:
    void startsEmpty();
    void listOperations_data();
    void listOperations();
    void returnedListsBelongToTheBox();
    void checkAllAndUnCheckAll();
    void itemWithoutIdentifier();
    void grayedItemsStayOutOfTheClause();
    void labelText();
    void appendedWithACheckBox();
};

void TestZELCheckListBox::startsEmpty() {
    TZELDatasetCheckListBox box;
    QCOMPARE(box.count(), 0);
    QCOMPARE(box.selectionMode(), QAbstractItemView::ExtendedSelection);
    QVERIFY(!box.WithNoneItem());
    QVERIFY(!box.StringIdentifiers());
    // True for an empty list, as it has no item that is not checked.
    QVERIFY(box.AllChecked());
    QCOMPARE(box.GetClause(true), "");
    QCOMPARE(box.GetLabelText("; "), "");
    QCOMPARE(box.GetCheckedItems(), QStringList{});
    QCOMPARE(box.GetUncheckedIdentifiers(), QStringList{});
}

void TestZELCheckListBox::listOperations_data() {
    QTest::addColumn<QString>("marks");
    QTest::addColumn<QStringList>("checkedItems");
    QTest::addColumn<QStringList>("uncheckedItems");
    QTest::addColumn<QStringList>("checkedIds");
    QTest::addColumn<QStringList>("uncheckedIds");
    QTest::addColumn<bool>("allChecked");

    // clang-format off
    QTest::newRow("mixed")   << "x.x." << QStringList{"Paris", "Lyon"} << QStringList{"L'Haÿ", "Brest"}
                             << QStringList{"10", "30"} << QStringList{"20", "40"} << false;
    // Items 1 and 2 are grayed, so they land in the unchecked lists with identifiers 20 and 30.
    QTest::newRow("grayed counts as unchecked")
                             << "x??x" << QStringList{"Paris", "Brest"} << QStringList{"L'Haÿ", "Lyon"}
                             << QStringList{"10", "40"} << QStringList{"20", "30"} << false;
    // The one row that expects true: a single grayed item, as in "xxx?", is enough to make
    // AllChecked() false.
    QTest::newRow("all")     << "xxxx" << Towns << QStringList{} << Ids << QStringList{} << true;
    QTest::newRow("none")    << "...." << QStringList{} << Towns << QStringList{} << Ids << false;
    QTest::newRow("all but one grayed")
                             << "xxx?" << Towns.mid(0, 3) << QStringList{"Brest"}
                             << Ids.mid(0, 3) << QStringList{"40"} << false;
    // clang-format on
}

void TestZELCheckListBox::listOperations() {
    QFETCH(QString, marks);
    QFETCH(QStringList, checkedItems);
    QFETCH(QStringList, uncheckedItems);
    QFETCH(QStringList, checkedIds);
    QFETCH(QStringList, uncheckedIds);
    QFETCH(bool, allChecked);

    TZELCheckListBox box;
    fill(box, marks, Towns, Ids);
    QCOMPARE(box.GetCheckedItems(), checkedItems);
    QCOMPARE(box.GetUncheckedItems(), uncheckedItems);
    QCOMPARE(box.GetCheckedIdentifiers(), checkedIds);
    QCOMPARE(box.GetUncheckedIdentifiers(), uncheckedIds);
    QCOMPARE(box.AllChecked(), allChecked);
}

// A caller that needs an earlier result keeps a copy: the next call refills
// the same list.
void TestZELCheckListBox::returnedListsBelongToTheBox() {
    TZELCheckListBox box;
    fill(box, "x.x.", Towns, Ids);
    const QStringList& items = box.GetCheckedItems();
    const QStringList& ids = box.GetUncheckedIdentifiers();
    const QStringList keptItems = items;

    // This affects both lists: the checked texts gain "L'Haÿ", and the unchecked identifiers
    // shrink from 20 and 40 to 40.
    box.item(1)->setCheckState(Qt::Checked);
    QCOMPARE(items, keptItems); // nothing changes until the next call
    // Comparing addresses shows it is the same list object, not merely an equal one.
    QCOMPARE(&box.GetCheckedItems(), &items);
    QCOMPARE(items, (QStringList{"Paris", "L'Haÿ", "Lyon"}));
    QCOMPARE(&box.GetUncheckedIdentifiers(), &ids);
    QCOMPARE(ids, QStringList{"40"});
}

void TestZELCheckListBox::checkAllAndUnCheckAll() {
    TZELCheckListBox box;
    // Starts with all three states, so both calls have to change grayed items as well.
    fill(box, "x?.x", Towns, Ids);
    box.CheckAll();
    QCOMPARE(marksOf(box), "xxxx");
    QVERIFY(box.AllChecked());
    box.UnCheckAll();
    QCOMPARE(marksOf(box), "....");
    QVERIFY(!box.AllChecked());
    QCOMPARE(box.GetCheckedIdentifiers(), QStringList{});
}

void TestZELCheckListBox::itemWithoutIdentifier() {
    TZELDatasetCheckListBox box;
    box.setFieldname("REF");
    // Three items but two identifiers: item 2, counted from 0, is checked and has none.
    fill(box, "x.x", Towns, {"10", "20"});
    const std::string error = "Index de liste hors limites (2) : l'élément 2 n'a pas d'identifiant";
    try {
        // QFAIL is reached only if this call returns normally, so a missing exception fails the
        // test.
        box.GetCheckedIdentifiers();
        QFAIL("no error for the item without identifier");
    } catch (const Exception& e) {
        QCOMPARE(e.what(), error);
    }
    // Both fail in the same way, so a caller must be ready for the exception here too, not just
    // when it asks for the identifiers.
    QVERIFY_THROWS_EXCEPTION(Exception, box.AllChecked());
    QVERIFY_THROWS_EXCEPTION(Exception, box.GetClause(false));
    // Only the items in the wanted state need an identifier.
    QCOMPARE(box.GetUncheckedIdentifiers(), QStringList{"20"});
    // Now item 0 is the only checked one and it has identifier 10, so the clause can be built
    // again.
    box.item(2)->setCheckState(Qt::Unchecked);
    QCOMPARE(box.GetClause(false), " (REF in (10)) ");
}

void TestZELCheckListBox::grayedItemsStayOutOfTheClause() {
    TZELDatasetCheckListBox box;
    box.setFieldname("VILLE_ID");
    fill(box, "x?x.", Towns, Ids);
    QCOMPARE(box.GetClause(false), " (VILLE_ID in (10,30)) ");
    box.setStringIdentifiers(true);
    // The list's clause begins with a space of its own, hence two spaces after "and". The quotes
    // come from the string setting alone; the identifiers are unchanged.
    QCOMPARE(box.GetClause(true), " and  (VILLE_ID in ('10','30')) ");
    // Checking the grayed item completes the set of three of four.
    box.item(1)->setCheckState(Qt::Checked);
    box.item(3)->setCheckState(Qt::PartiallyChecked);
    QCOMPARE(box.GetClause(false), " (VILLE_ID in ('10','20','30')) ");
    // The enabled state plays no part.
    box.setEnabled(false);
    QCOMPARE(box.GetClause(false), " (VILLE_ID in ('10','20','30')) ");
    // No field label was set, so the text begins with " : ". Disabling the box does not empty it,
    // unlike a check box.
    QCOMPARE(box.GetLabelText(""), " : Paris,L'Haÿ,Lyon");
}

void TestZELCheckListBox::labelText() {
    TZELDatasetCheckListBox box;
    box.setFieldLabel("Ville");
    fill(box, ".x?x", Towns, Ids);
    QCOMPARE(box.GetLabelText("; "), "Ville : L'Haÿ,Brest; ");
    // Quoting doubles an apostrophe inside the text, so L'Haÿ becomes 'L''Haÿ'. The separator
    // follows the whole list; commas part the items.
    QCOMPARE(box.GetCheckedItemsText("; ", true), "'L''Haÿ','Brest'; ");
    QCOMPARE(box.GetCheckedItemsText("", false), "L'Haÿ,Brest");
    // Both extremes give an empty label: everything checked, and nothing checked.
    box.CheckAll();
    QCOMPARE(box.GetLabelText("; "), "");
    box.UnCheckAll();
    QCOMPARE(box.GetLabelText("; "), "");
    QCOMPARE(box.GetCheckedItemsText("; ", true), "");
}

// One condition built from controls of both kinds, through the interface.
void TestZELCheckListBox::appendedWithACheckBox() {
    TZELCheckBox actifs;
    actifs.setSQLclauseTrue("ACTIF = 1");
    actifs.setChecked(true);
    TZELDatasetCheckListBox towns;
    towns.setFieldname("VILLE_ID");
    fill(towns, ".x..", Towns, Ids);
    TZELCheckBox unused;

    QString clause;
    // Adds nothing as it has no clause, so the towns after it still count as first and get no
    // "and".
    unused.AppendClause(clause);
    towns.AppendClause(clause);
    actifs.AppendClause(clause);
    QCOMPARE(clause, " (VILLE_ID in (20))  and (ACTIF = 1) ");

    clause.clear();
    // The element type is spelled out because pointers to two different classes give no common
    // type to deduce.
    for (IZELFilterControl* control : std::initializer_list<IZELFilterControl*>{&actifs, &towns})
        AppendControlClause(clause, *control);
    // The list's clause already has its brackets, so joining adds only " and " and no second pair.
    QCOMPARE(clause, "ACTIF = 1 and  (VILLE_ID in (20)) ");
}

QTEST_MAIN(TestZELCheckListBox)
#include "tst_zelchecklistbox.moc"
