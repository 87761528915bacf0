/*
 * Checks the functions that turn the state of a check list into SQL text, with no database and no
 * widget: the input is a CheckListContent built from a string of marks. The first tests cover the
 * pieces, namely joining, quoting and recognising numbers. The following ones compare whole
 * conditions from listClause character by character, blanks included, in their in and not in
 * forms. The last ones cover lists whose identifiers and items differ in number, and the readable
 * text of the checked items.
 */
#include "controls/SqlListBuilder.h"
#include "exceptions/Exception.h"

#include <QtTest>

namespace {

// Items described by marks, one per item: 'x' checked, '.' not. Identifiers
// are 1, 2, ... in order; with the none item, item 0 has "-1" and the others
// count from 1.
CheckListContent numbered(const QString& marks, bool withNone) {
    // The three lists are parallel: position i in texts, checked and identifiers describes the
    // same item. For "x.x" the identifiers are 1, 2, 3, or -1, 1, 2 with the none item.
    CheckListContent content;
    for (int i = 0; i < marks.size(); ++i) {
        content.texts.append(QStringLiteral("Item %1").arg(i));
        content.checked.append(marks[i] == u'x');
        content.identifiers.append(withNone ? QString::number(i == 0 ? -1 : i)
                                            : QString::number(i + 1));
    }
    return content;
}

// Replaces the generated identifiers without matching their number to the marks, which lets tests
// build items without identifier or identifiers without item.
CheckListContent withIdentifiers(const QString& marks, const QStringList& identifiers) {
    CheckListContent content = numbered(marks, false);
    content.identifiers = identifiers;
    return content;
}

QString repeat(char mark, int count) {
    return QString(QChar::fromLatin1(mark)).repeated(count);
}

// The message of the Exception that `build` throws, or a failure note.
template <class F> QString errorOf(F build) {
    try {
        build();
    } catch (const Exception& e) {
        return QString::fromStdString(e.what());
    }
    return QStringLiteral("<no exception>");
}

} // namespace

// Works on values built in the tests themselves, so the slots share no state and can run in any
// order.
class TestSqlListBuilder : public QObject {
    Q_OBJECT

private slots:
    void commaText_data();
    void commaText();
    void quotedList_data();
    void quotedList();
    void plainNumbers_data();
    void plainNumbers();
    void clause_data();
    void clause();
    void stringIdentifiers_data();
    void stringIdentifiers();
    void numericIdentifiers_data();
    void numericIdentifiers();
    void itemWithoutIdentifier();
    void moreIdentifiersThanItems();
    void checkedItemsText_data();
    void checkedItemsText();
};

void TestSqlListBuilder::commaText_data() {
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty list") << QStringList{} << "";
    // A single empty entry is written as a pair of quotes, because an empty result already stands
    // for the empty list.
    QTest::newRow("one empty entry") << QStringList{""} << "\"\"";
    // Next to other entries an empty one needs no quotes: the commas show its place, even at the
    // end.
    QTest::newRow("empty entries among others") << QStringList{"a", "", "b", ""} << "a,,b,";
    QTest::newRow("plain") << QStringList{"-1", "12", "3.5"} << "-1,12,3.5";
    // The blank causes the quoting. The apostrophe in D'E does not, as it has no special meaning
    // in this format.
    QTest::newRow("blank") << QStringList{"A", "B C", "D'E"} << "A,\"B C\",D'E";
    QTest::newRow("double quote doubled") << QStringList{"x\"y"} << "\"x\"\"y\"";
    QTest::newRow("comma") << QStringList{"a,b", "c"} << "\"a,b\",c";
    // Codes 1 to 32 lead to quoting; 1, 9 and 31 are tried here and the blank, 32, above.
    QTest::newRow("control characters")
        << QStringList{"t\tb", QString(QChar(1)), QString(QChar(31))}
        << "\"t\tb\",\"" + QString(QChar(1)) + "\",\"" + QString(QChar(31)) + "\"";
    // Code 0 falls outside that range, and the text after it must still come through. The string
    // is built from a QChar because a plain C literal would end at the zero.
    QTest::newRow("code 0 is not quoted")
        << QStringList{QString(QChar(0)) + "a"} << QString(QChar(0)) + "a";
    QTest::newRow("code 33 and above are not")
        << QStringList{"!", "Zoé", QString(QChar(0x7f)), "a;b", "a'b"}
        << "!,Zoé," + QString(QChar(0x7f)) + ",a;b,a'b";
}

void TestSqlListBuilder::commaText() {
    QFETCH(QStringList, list);
    QFETCH(QString, text);
    // The leading colons reach the free function; without them the name would mean this test
    // method.
    QCOMPARE(::commaText(list), text);
}

void TestSqlListBuilder::quotedList_data() {
    QTest::addColumn<QStringList>("identifiers");
    QTest::addColumn<QString>("quoted");

    // The result has no outer apostrophes; they have to be added around it, as in the clause
    // ('A','B C','D''E'). The apostrophe inside D'E is doubled so that it does not end its
    // literal.
    QTest::newRow("blank and quote") << QStringList{"A", "B C", "D'E"} << "A','B C','D''E";
    QTest::newRow("comma splits") << QStringList{"a,b", "c"} << "a','b','c";
    QTest::newRow("double quotes dropped") << QStringList{"x\"y", "\"z\""} << "xy','z";
    QTest::newRow("quote, blank and comma") << QStringList{"O'Neil, Jr"} << "O''Neil',' Jr";
    // With the outer apostrophes added this becomes '', a valid empty literal.
    QTest::newRow("one empty identifier") << QStringList{""} << "";
    QTest::newRow("empty list") << QStringList{} << "";
}

void TestSqlListBuilder::quotedList() {
    QFETCH(QStringList, identifiers);
    QFETCH(QString, quoted);
    QCOMPARE(::quotedList(identifiers), quoted);
}

void TestSqlListBuilder::plainNumbers_data() {
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<bool>("plain");

    // Accepted is an optional sign, then digits, then optionally a point with digits after it.
    // Leading zeros are allowed, and the text is judged without being changed.
    for (const char* number : {"0", "12", "-1", "+5", "3.14", "-0.5", "007"})
        QTest::newRow(number) << number << true;
    // The row names put apostrophes around the value so that blanks and the empty text can be seen
    // in the output. "1\n" matters if the check is a regular expression: an end marker of $ would
    // accept a final line break.
    for (const char* other : {"", " 1", "1 ", "1.", ".5", ".", "-", "1e3", "1,2", "0x10", "--1",
                              "1.2.3", "1;", "1)", "1\n"})
        QTest::newRow(qPrintable("'" + QString(other) + "'")) << other << false;
    // Unicode counts these as digits, but SQL does not read them as numbers, so a test such as
    // QChar::isDigit would be too wide.
    QTest::newRow("arabic-indic digit") << QString(QChar(0x0661)) << false;
    QTest::newRow("fullwidth digit") << QString(QChar(0xff11)) << false;
}

void TestSqlListBuilder::plainNumbers() {
    QFETCH(QString, identifier);
    QFETCH(bool, plain);
    QCOMPARE(isPlainNumber(identifier), plain);
}

void TestSqlListBuilder::clause_data() {
    QTest::addColumn<QString>("marks");
    QTest::addColumn<bool>("withNone");
    QTest::addColumn<bool>("stringIds");
    QTest::addColumn<bool>("withAnd");
    QTest::addColumn<QString>("clause");

    // The in lists hold checked identifiers, the out lists unchecked ones, in item order and
    // without blanks after the commas, as the condition writes them.
    const QString in20 = "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20";
    const QString in21 = in20 + ",21";
    const QString out22to41 = "22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40,41";
    const QString out21to40 = "21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40";
    const QString out22to40 = "22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40";

    // clang-format off
    QTest::newRow("no items")               << ""     << false << false << false << "";
    QTest::newRow("no items, with none")    << ""     << true  << false << true  << "";
    // Nothing is restricted when the items are all checked, and the result is then empty even if
    // an "and" was asked for, so it can be appended to a statement as it is.
    QTest::newRow("all checked")            << "xxx"  << false << false << true  << "";
    QTest::newRow("all checked, with none") << "xxx"  << true  << false << false << "";
    // Nothing checked also gives an empty condition: it means no filter, not an empty result.
    QTest::newRow("none checked")           << "..."  << false << false << true  << "";
    QTest::newRow("none checked, with none")<< "..."  << true  << false << false << "";
    QTest::newRow("one of three")           << ".x."  << false << false << false << " (REF in (2)) ";
    // The two blanks are expected: " and " is followed by a condition that starts with a blank
    // itself.
    QTest::newRow("one of three, with and") << ".x."  << false << false << true  << " and  (REF in (2)) ";
    QTest::newRow("string form")            << "x.x"  << false << true  << false << " (REF in ('1','3')) ";
    QTest::newRow("-1 without none item")   << "x.."  << false << false << false << " (REF in (1)) ";
    // In SQL a null never matches an in list, so the checked none item needs its own "is null"
    // besides the -1 it puts in the list.
    QTest::newRow("only the none item")     << "x.."  << true  << false << false << " (REF in (-1) or REF is null) ";
    QTest::newRow("only none, with and")    << "x.."  << true  << false << true  << " and  (REF in (-1) or REF is null) ";
    QTest::newRow("only none, string form") << "x.."  << true  << true  << false << " (REF in ('-1') or REF is null) ";
    QTest::newRow("none item and another")  << "x.x"  << true  << false << false << " (REF in (-1,2) or REF is null) ";
    // No test for null is needed here, since in already leaves null rows out.
    QTest::newRow("none item unchecked")    << ".x."  << true  << false << false << " (REF in (1)) ";
    // With 20 checked the in form stays, although the 10 unchecked would make a shorter list.
    QTest::newRow("20 of 30")
        << repeat('x', 20) + repeat('.', 10) << false << false << false << " (REF in (" + in20 + ")) ";
    // One more checked item changes the form: 21 are checked, so the 20 unchecked, 22 to 41, are
    // listed after not in.
    QTest::newRow("21 against 20")
        << repeat('x', 21) + repeat('.', 20) << false << false << false << " (REF not in (" + out22to41 + ")) ";
    QTest::newRow("21 against 20, with and")
        << repeat('x', 21) + repeat('.', 20) << false << false << true  << " and  (REF not in (" + out22to41 + ")) ";
    QTest::newRow("21 against 20, string form")
        << repeat('x', 21) + repeat('.', 20) << false << true  << false
        << " (REF not in ('" + QString(out22to41).replace(",", "','") + "')) ";
    // At 21 against 21 the condition goes back to the in form.
    QTest::newRow("21 against 21")
        << repeat('x', 21) + repeat('.', 21) << false << false << false << " (REF in (" + in21 + ")) ";
    // Item 0 is unchecked, items 1 to 21 are checked and 19 more are not: 21 against 20. The
    // unchecked none item puts -1 in the list and adds "is not null" joined by "and", as null rows
    // must stay out.
    QTest::newRow("not in, none item unchecked")
        << "." + repeat('x', 21) + repeat('.', 19) << true << false << false
        << " (REF not in (-1," + out22to40 + ") and REF is not null ) ";
    // The none item counts among the checked: 1 and 20 make 21 against 20. Not in would drop null
    // rows, so "or REF is null" brings them back.
    QTest::newRow("not in, none item checked")
        << "x" + repeat('x', 20) + repeat('.', 20) << true << false << false
        << " (REF not in (" + out21to40 + ") or REF is null ) ";
    QTest::newRow("not in, none item checked, with and")
        << "x" + repeat('x', 20) + repeat('.', 20) << true << false << true
        << " and  (REF not in (" + out21to40 + ") or REF is null ) ";
    QTest::newRow("not in, none item checked, string form")
        << "x" + repeat('x', 20) + repeat('.', 20) << true << true << false
        << " (REF not in ('" + QString(out21to40).replace(",", "','") + "') or REF is null ) ";
    QTest::newRow("not in, one unchecked")
        << repeat('x', 29) + "." << false << false << false << " (REF not in (30)) ";
    // The none item and 20 others are checked, 21 are not, so the in form applies and -1 appears
    // in its list.
    QTest::newRow("21 against 21 with none: in form keeps -1")
        << "x" + repeat('x', 20) + repeat('.', 21) << true << false << false
        << " (REF in (-1," + in20 + ") or REF is null) ";
    // clang-format on
}

void TestSqlListBuilder::clause() {
    QFETCH(QString, marks);
    QFETCH(bool, withNone);
    QFETCH(bool, stringIds);
    QFETCH(bool, withAnd);
    QFETCH(QString, clause);
    // The settings are, in order, the column, whether identifiers are written as string literals,
    // and whether item 0 is the none item. The last must agree with what numbered() was given, or
    // -1 would be treated as an ordinary identifier.
    QCOMPARE(listClause(numbered(marks, withNone), {"REF", stringIds, withNone}, withAnd), clause);
}

void TestSqlListBuilder::stringIdentifiers_data() {
    QTest::addColumn<QString>("marks");
    QTest::addColumn<QStringList>("identifiers");
    QTest::addColumn<QString>("clause");

    // The last item stays unchecked on purpose here and in the rows below: with everything checked
    // the condition would be empty and show no quoting.
    QTest::newRow("quote doubled, blank kept")
        << "xxx." << QStringList{"A", "B C", "D'E", "Z"} << " (CODE in ('A','B C','D''E')) ";
    QTest::newRow("comma splits into two literals")
        << "x." << QStringList{"a,b", "c"} << " (CODE in ('a','b')) ";
    QTest::newRow("double quotes dropped")
        << "xx." << QStringList{"x\"y", "\"\"", "c"} << " (CODE in ('xy','')) ";
    QTest::newRow("one empty identifier") << "x." << QStringList{"", "c"} << " (CODE in ('')) ";
    // Four apostrophes: the outer two enclose the literal and the inner two stand for one
    // apostrophe.
    QTest::newRow("a lone quote") << "x." << QStringList{"'", "c"} << " (CODE in ('''')) ";
    // The apostrophe in the identifier is doubled, so the brackets and the "or" remain part of one
    // literal and do not become SQL.
    QTest::newRow("text that tries to close the literal")
        << "x." << QStringList{"1') or (1=1", "c"} << " (CODE in ('1'') or (1=1')) ";
    QTest::newRow("accents") << "x." << QStringList{"Zoé", "c"} << " (CODE in ('Zoé')) ";

    QStringList many;
    for (int i = 1; i <= 21; ++i)
        many.append(QStringLiteral("C%1").arg(i));
    // 21 checked codes against these two unchecked ones lead to the not in form, so quoting is
    // tried on the list of unchecked identifiers as well.
    many.append({"D'E", "B C"});
    QTest::newRow("not in form over quoted literals")
        << repeat('x', 21) + ".." << many << " (CODE not in ('D''E','B C')) ";
}

void TestSqlListBuilder::stringIdentifiers() {
    QFETCH(QString, marks);
    QFETCH(QStringList, identifiers);
    QFETCH(QString, clause);
    QCOMPARE(listClause(withIdentifiers(marks, identifiers), {"CODE", true, false}, false), clause);
}

// Identifiers come from the database: in the numeric form only plain numbers
// reach the condition, and the one that does not is named in the error.
void TestSqlListBuilder::numericIdentifiers_data() {
    QTest::addColumn<QString>("marks");
    QTest::addColumn<QStringList>("identifiers");
    QTest::addColumn<QString>("clause");
    // Used when the expected clause is empty. It may be empty itself, since an empty identifier is
    // refused too.
    QTest::addColumn<QString>("refused");

    // clang-format off
    QTest::newRow("text")              << "xx." << QStringList{"1", "abc", "3"}   << "" << "abc";
    QTest::newRow("empty")             << "x."  << QStringList{"", "2"}           << "" << "";
    QTest::newRow("trailing blank")    << "x."  << QStringList{"1 ", "2"}         << "" << "1 ";
    QTest::newRow("condition")         << "x."  << QStringList{"1) or (1=1", "2"} << "" << "1) or (1=1";
    QTest::newRow("exponent")          << "x."  << QStringList{"1e3", "2"}        << "" << "1e3";
    QTest::newRow("decimal comma")     << "x."  << QStringList{"1,5", "2"}        << "" << "1,5";
    // Accepted numbers are written as they came, with "+2" keeping its sign.
    QTest::newRow("signs and decimals")<< "xxx."<< QStringList{"-1", "+2", "3.25", "4"} << " (REF in (-1,+2,3.25)) " << "";
    // The faulty identifier belongs to an unchecked item, which the in form does not write, so it
    // raises no error.
    QTest::newRow("bad but not written") << "x." << QStringList{"1", "abc"}       << " (REF in (1)) " << "";
    // clang-format on

    QStringList notIn;
    for (int i = 1; i <= 21; ++i)
        notIn.append(QString::number(i));
    // Neither of the last two items is checked. With 21 checked the not in form writes them, so
    // x'y is refused here although the in form would have passed it over.
    notIn.append({"22", "x'y"});
    QTest::newRow("refused in the not in form") << repeat('x', 21) + ".." << notIn << ""
                                                << "x'y";
}

void TestSqlListBuilder::numericIdentifiers() {
    QFETCH(QString, marks);
    QFETCH(QStringList, identifiers);
    QFETCH(QString, clause);
    QFETCH(QString, refused);

    const CheckListContent content = withIdentifiers(marks, identifiers);
    const ListClauseSettings settings{"REF", false, false};
    // A non-empty clause marks the rows that must succeed; the others must throw and name the
    // refused identifier and the column.
    if (!clause.isEmpty()) {
        QCOMPARE(listClause(content, settings, false), clause);
        return;
    }
    QCOMPARE(errorOf([&] { listClause(content, settings, true); }),
             "Identifiant '" + refused +
                 "' refusé dans la condition sur REF : un nombre est attendu");
}

void TestSqlListBuilder::itemWithoutIdentifier() {
    // Three items, two identifiers: item 2 has none.
    const CheckListContent lastChecked = withIdentifiers("x.x", {"1", "2"});
    const QString error = "Index de liste hors limites (2) : l'élément 2 n'a pas d'identifiant";
    QCOMPARE(errorOf([&] { itemIdentifiers(lastChecked, true); }), error);
    QCOMPARE(itemIdentifiers(lastChecked, false), QStringList{"2"});
    QCOMPARE(errorOf([&] { allChecked(lastChecked); }), error);
    QCOMPARE(errorOf([&] { listClause(lastChecked, {"REF", false, false}, false); }), error);

    const CheckListContent lastUnchecked = withIdentifiers("x..", {"1", "2"});
    QCOMPARE(itemIdentifiers(lastUnchecked, true), QStringList{"1"});
    // The same gap, now on an unchecked item, so it is the request for unchecked identifiers that
    // fails.
    QCOMPARE(errorOf([&] { itemIdentifiers(lastUnchecked, false); }), error);
    // The in form never asks for the unchecked identifiers.
    QCOMPARE(listClause(lastUnchecked, {"REF", false, false}, false), " (REF in (1)) ");
}

// Every item checked but identifiers left over: not all checked, by count.
void TestSqlListBuilder::moreIdentifiersThanItems() {
    const CheckListContent content = withIdentifiers("xx", {"1", "2", "3"});
    // Two checked items are set against three identifiers. The condition is therefore written out
    // instead of left empty as it would be for a fully checked list.
    QVERIFY(!allChecked(content));
    QCOMPARE(listClause(content, {"REF", false, false}, false), " (REF in (1,2)) ");
}

void TestSqlListBuilder::checkedItemsText_data() {
    QTest::addColumn<QString>("marks");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("quote");
    QTest::addColumn<QString>("text");

    // The third text has a comma and a blank, and the second an apostrophe, to show what quoting
    // changes.
    const QStringList abc{"Paris", "L'Haÿ", "Lyon, 3e"};
    // clang-format off
    QTest::newRow("no items")             << ""    << QStringList{} << false << "";
    // As with the condition, a fully checked list means no restriction and gives no text.
    QTest::newRow("all checked")          << "xxx" << abc << false << "";
    QTest::newRow("all checked, quoted")  << "xxx" << abc << true  << "";
    QTest::newRow("none checked")         << "..." << abc << false << "";
    QTest::newRow("some")                 << "x.x" << abc << false << "Paris,Lyon, 3e; ";
    // Apostrophes are doubled as in SQL, and the comma inside "Lyon, 3e" stays within one quoted
    // text.
    QTest::newRow("some, quoted")         << ".xx" << abc << true  << "'L''Haÿ','Lyon, 3e'; ";
    QTest::newRow("one")                  << ".x." << abc << false << "L'Haÿ; ";
    // The joined text is empty, so the suffix is left off as if nothing were checked. With
    // quoting, in the next row, the same item gives '' and keeps its suffix.
    QTest::newRow("one empty text")       << "x."  << QStringList{"", "b"} << false << "";
    QTest::newRow("one empty text, quoted") << "x." << QStringList{"", "b"} << true << "''; ";
    // Two empty texts still leave the comma between them, so the result is not empty and the
    // suffix follows.
    QTest::newRow("empty texts")          << "xx." << QStringList{"", "", "c"} << false << ",; ";
    // clang-format on
}

void TestSqlListBuilder::checkedItemsText() {
    QFETCH(QString, marks);
    QFETCH(QStringList, texts);
    QFETCH(bool, quote);
    QFETCH(QString, text);

    CheckListContent content = numbered(marks, false);
    // Replaces the generated "Item 0", "Item 1" texts; the marks decide which of the new ones are
    // used.
    content.texts = texts;
    QCOMPARE(::checkedItemsText(content, "; ", quote), text);
    // Nothing to describe: no suffix either.
    if (text.isEmpty())
        QCOMPARE(::checkedItemsText(content, "", quote), "");
}

// These functions need no window system, so a main without a graphical application is enough.
QTEST_GUILESS_MAIN(TestSqlListBuilder)
#include "tst_sqllistbuilder.moc"
