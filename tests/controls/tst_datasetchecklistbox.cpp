/*
 * Fills a check list box from real database queries and compares its texts, check marks and
 * identifiers with known rows, then runs the conditions the box builds against a table of
 * movements. initTestCase must succeed first: it creates the database, opens the named connection
 * that the later tests fetch through db(), and reads the movements into FMovements. The tests make
 * their own query, adapter and box, so they share the connection and that list but no cursor. For
 * the conditions, expectedRows works out the answer in C++ and selectedRows asks the server, so
 * the two results are reached independently.
 */
#include "ServerFixture.h"
#include "controls/ZELDatasetCheckListBox.h"
#include "controls/ZELSqlQueryDataSet.h"
#include "exceptions/Exception.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Name under which initTestCase registers the connection; db() and cleanupTestCase look it up by
// the same name.
const QString Connection = QStringLiteral("controls");

// The star brings in the check columns of different types, and the order by makes positions
// predictable, so TownNames and TownIds can be compared index by index.
const QString AllTowns = QStringLiteral("select * from VILLES order by ID");

// VILLES: seven towns, with check columns of several types. Row 7 is all null.
//   ID DESIGNATION        ACTIF COCHE PETIT GRAND TXT
const char* const TownsSql = R"(
CREATE TABLE VILLES (ID INTEGER NOT NULL PRIMARY KEY, DESIGNATION VARCHAR(40), ACTIF BOOLEAN,
  COCHE INTEGER, COCHE_PETIT SMALLINT, COCHE_GRAND BIGINT, COCHE_TXT VARCHAR(10));
INSERT INTO VILLES VALUES (1, 'Paris', TRUE, 1, 1, 1, '1');
INSERT INTO VILLES VALUES (2, 'Lyon', FALSE, 0, 1, 2, '01');
INSERT INTO VILLES VALUES (3, 'Nantes', NULL, 2, 0, 1, ' 1');
INSERT INTO VILLES VALUES (4, 'Lille', TRUE, NULL, 0, NULL, 'true');
INSERT INTO VILLES VALUES (5, 'Brest', FALSE, 1, 1, 0, '1 ');
INSERT INTO VILLES VALUES (6, 'L''Haÿ-les-Roses', TRUE, 1, 0, 1, '1');
INSERT INTO VILLES VALUES (7, NULL, NULL, NULL, NULL, NULL, NULL);
CREATE TABLE NUMEROS (ID INTEGER NOT NULL PRIMARY KEY, DESIGNATION VARCHAR(40));
SET TERM ^;
EXECUTE BLOCK AS DECLARE I INTEGER = 1;
BEGIN
  WHILE (I <= 30) DO BEGIN
    INSERT INTO NUMEROS VALUES (:I, 'Numéro ' || :I);
    I = I + 1;
  END
END^
SET TERM ;^
CREATE TABLE CODES (ID VARCHAR(20) NOT NULL PRIMARY KEY, DESIGNATION VARCHAR(40));
CREATE TABLE MOUVEMENTS (PK INTEGER NOT NULL PRIMARY KEY, NUMERO_ID INTEGER, CODE VARCHAR(20));
)";

// Texts expected from a fill with AllTowns, parallel to TownIds. The last entry is empty because
// row 7 has a null designation, which must still produce an item.
const QStringList TownNames{"Paris", "Lyon", "Nantes", "Lille", "Brest", "L'Haÿ-les-Roses", ""};
// Identifiers are kept as text by the box, even though the ID column is an integer.
const QStringList TownIds{"1", "2", "3", "4", "5", "6", "7"};

// The identifiers of CODES, some with quotes and blanks: in the box's order
// (by ID) they come as A, B C, C06 ... C25, D'E, O'Neil Jr, Zoé.
QStringList codes() {
    // This order differs from the box's: "Zoé" is the fifth entry here but the last one by ID.
    // Tests that mark items by position must therefore count in the box's order, not in this one.
    QStringList list{"A", "B C", "D'E", "O'Neil Jr", "Zoé"};
    // The number is padded to two digits so that sorting as text agrees with counting: C06 comes
    // before C10, where C6 would come after it.
    for (int i = 6; i <= 25; ++i)
        list.append(QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')));
    return list;
}

// Makes an SQL string literal by doubling the apostrophes inside: D'E becomes 'D''E'. Without it
// the codes with quotes would break the insert script.
QString literal(const QString& text) {
    return "'" + QString(text).replace("'", "''") + "'";
}

// 93 movements: NUMERO_ID runs through 1..30 three times with a null between
// each round; CODE runs through the 25 codes, with a null every 26th row.
QString movementsSql() {
    // CODES is filled from the same list the movements draw from, so a non-null CODE in MOUVEMENTS
    // has its row in CODES.
    const QStringList list = codes();
    QString sql;
    for (const QString& code : list)
        sql +=
            "INSERT INTO CODES VALUES (" + literal(code) + ", " + literal("Code " + code) + ");\n";
    for (int pk = 1; pk <= 93; ++pk) {
        // 31 is one more than the 30 numbers, which leaves a remainder of 0 for the null. Rows 31,
        // 62 and 93 get NULL, and number 1 falls on rows 1, 32 and 63.
        const QString numero = pk % 31 == 0 ? "NULL" : QString::number(pk % 31);
        // The remainder runs from 1 to 25 while the list starts at 0, hence the minus one: row 1
        // takes list[0], "A", row 25 takes list[24], and row 26 is null. The different cycle
        // lengths keep the two columns from being null on the same rows.
        const QString code = pk % 26 == 0 ? "NULL" : literal(list[pk % 26 - 1]);
        // The two texts go in with one arg call, so both markers are replaced in a single pass and
        // a percent sign in a code could not be taken for a marker.
        sql += QStringLiteral("INSERT INTO MOUVEMENTS VALUES (%1, %2, %3);\n")
                   .arg(pk)
                   .arg(numero, code);
    }
    // The commit makes the inserted rows visible to the separate connection that initTestCase
    // opens after the script.
    return sql + "COMMIT;\n";
}

// Builds long runs of marks, so repeat('x', 3) + "." reads as three checked items and one
// unchecked.
QString repeat(char mark, int count) {
    return QString(QChar::fromLatin1(mark)).repeated(count);
}

// Reads the texts in display order, which is what shows whether the dataset's order was kept.
QStringList itemTexts(const TZELCheckListBox& box) {
    QStringList texts;
    for (int i = 0; i < box.count(); ++i)
        texts.append(box.item(i)->text());
    return texts;
}

// 'x' checked, '.' not, one mark per item.
QString marksOf(const TZELCheckListBox& box) {
    QString marks;
    for (int i = 0; i < box.count(); ++i)
        marks += box.item(i)->checkState() == Qt::Checked ? u'x' : u'.';
    return marks;
}

// Applies the marks by position. The string must be at least as long as the box, since at(i) does
// not accept an index past the end; the caller compares both sizes first.
void setMarks(TZELCheckListBox& box, const QString& marks) {
    for (int i = 0; i < box.count(); ++i)
        box.item(i)->setCheckState(marks.at(i) == u'x' ? Qt::Checked : Qt::Unchecked);
}

// Runs the action and returns the message of the Exception it throws. The fixed text for the quiet
// case makes a missing error show up as an ordinary mismatch; exceptions of other types pass
// through to the test framework.
template <class F> QString errorOf(F action) {
    try {
        action();
    } catch (const Exception& e) {
        return QString::fromStdString(e.what());
    }
    return QStringLiteral("<no exception>");
}

// One row of MOUVEMENTS. The two columns stay QVariant so that a null remains distinct from 0 or
// an empty text, a difference expectedRows depends on.
struct Movement {
    int pk;
    QVariant numero;
    QVariant code;
};

} // namespace

// Holds the movements in FMovements, filled once by initTestCase and only read afterwards. Slots
// ending in _data supply the rows for the slot of the same name, which Qt Test runs once per row.
class TestDatasetCheckListBox : public QObject {
    Q_OBJECT

    QList<Movement> FMovements;

    // Returns a fresh handle instead of keeping one in a member, because removeDatabase expects
    // that no handle to the connection is still alive.
    static QSqlDatabase db() { return QSqlDatabase::database(Connection); }
    QList<int> expectedRows(TZELDatasetCheckListBox& box, bool codeColumn) const;
    static QList<int> selectedRows(const QString& condition);

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fieldsOfTheAdapter_data();
    void fieldsOfTheAdapter();
    void fill_data();
    void fill();
    void fillReplacesItemsAndKeepsTheDatasetOrder();
    void missingField_data();
    void missingField();
    void closedDataSet();
    void queryThatCannotOpen();
    void forwardOnlyQuery();
    void conditionSelectsTheCheckedRows_data();
    void conditionSelectsTheCheckedRows();
};

void TestDatasetCheckListBox::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    // Checked before the database is built, so that a missing plugin is reported with the folders
    // searched and not as an obscure failure to open.
    if (!QSqlDatabase::isDriverAvailable("QIBASE"))
        QFAIL(qPrintable("The Qt SQL driver QIBASE does not load (plugin folders: " +
                         QCoreApplication::libraryPaths().join(", ") +
                         "; drivers found: " + QSqlDatabase::drivers().join(", ") + ")"));

    // The file must exist and be filled before the Qt connection is opened on it below.
    const QString path = ServerFixture::freshPath("controls.fdb");
    ServerFixture::createDatabase(path, 0);
    ServerFixture::isql(path, QString::fromUtf8(TownsSql) + movementsSql());

    QSqlDatabase base = QSqlDatabase::addDatabase("QIBASE", Connection);
    base.setHostName(ServerFixture::server());
    base.setDatabaseName(path);
    base.setUserName(ServerFixture::user());
    base.setPassword(ServerFixture::password());
    // The script is sent as UTF-8, so the connection asks for the same character set; names such
    // as L'Haÿ-les-Roses and Zoé would otherwise not compare equal.
    base.setConnectOptions("ISC_DPB_LC_CTYPE=UTF8");
    if (!base.open())
        QFAIL(qPrintable("Cannot open " + path + ": " + base.lastError().text()));

    // This read goes straight through QSqlQuery and not through the adapter under test, so a fault
    // there cannot distort the expected rows.
    QSqlQuery query(base);
    QVERIFY(query.exec("select PK, NUMERO_ID, CODE from MOUVEMENTS order by PK"));
    while (query.next())
        FMovements.append({query.value(0).toInt(), query.value(1), query.value(2)});
    // Guards the later comparisons: a script that stopped halfway would leave fewer rows and make
    // the conditions look right on too little data.
    QCOMPARE(FMovements.size(), 93);
}

void TestDatasetCheckListBox::cleanupTestCase() {
    // The temporary handle from db() is gone at the end of this statement, and the tests' queries
    // were local, so nothing still uses the connection when it is removed.
    db().close();
    QSqlDatabase::removeDatabase(Connection);
}

void TestDatasetCheckListBox::fieldsOfTheAdapter_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<TZELField::Kind>("kind");
    QTest::addColumn<QString>("text");
    // Left invalid for the kind Other, where the test compares the text alone.
    QTest::addColumn<QVariant>("value");

    using K = TZELField::Kind;
    // Row 6 of VILLES, names in any case; the value as the fill reads it.
    QTest::newRow("varchar") << "Designation" << K::Other << "L'Haÿ-les-Roses" << QVariant();
    QTest::newRow("boolean") << "ACTIF" << K::Boolean << "true" << QVariant(true);
    QTest::newRow("integer") << "coche" << K::Integer << "1" << QVariant(1);
    QTest::newRow("smallint") << "COCHE_PETIT" << K::Integer << "0" << QVariant(0);
    // A BIGINT is not reported as Integer, so a check column of this type is judged by its text.
    // The fill row "bigint as text" depends on that.
    QTest::newRow("bigint reads as text") << "coche_grand" << K::Other << "1" << QVariant();
    QTest::newRow("varchar check") << "COCHE_TXT" << K::Other << "1" << QVariant();
}

void TestDatasetCheckListBox::fieldsOfTheAdapter() {
    QFETCH(QString, name);
    QFETCH(TZELField::Kind, kind);
    QFETCH(QString, text);
    QFETCH(QVariant, value);

    QSqlQuery query(db());
    // Two rows are enough: row 6 has a value in the columns tested, and row 7 has null in them.
    QVERIFY(query.prepare("select * from VILLES where ID in (6, 7) order by ID"));
    TZELSqlQueryDataSet dataSet(query);
    dataSet.Open();
    QVERIFY(!dataSet.Eof());
    // Fetched once, before Next, because the second half checks that the same object follows the
    // cursor instead of keeping row 6's value.
    const std::unique_ptr<TZELField> field = dataSet.FieldByName(name);
    QCOMPARE(field->FieldKind(), kind);
    QCOMPARE(field->AsString(), text);
    if (kind == TZELField::Kind::Boolean)
        QCOMPARE(field->AsBoolean(), value.toBool());
    if (kind == TZELField::Kind::Integer)
        QCOMPARE(field->AsInteger(), value.toInt());

    // The same field object reads the current record: row 7, null there.
    dataSet.Next();
    QVERIFY(!dataSet.Eof());
    // A null reads as empty, false and 0 through the three accessors, whatever the column's type.
    // That is why a null check column leaves its item unchecked.
    QCOMPARE(field->AsString(), "");
    QCOMPARE(field->AsBoolean(), false);
    QCOMPARE(field->AsInteger(), 0);
    dataSet.Next();
    QVERIFY(dataSet.Eof());

    // An unknown name has two outcomes: FindField returns a null pointer that the caller must
    // test, while FieldByName throws with the name in its message.
    QVERIFY(dataSet.FindField(name + "_X") == nullptr);
    QCOMPARE(errorOf([&] { dataSet.FieldByName("NomInconnu"); }), "Champ 'NomInconnu' introuvable");
}

void TestDatasetCheckListBox::fill_data() {
    QTest::addColumn<QString>("load");
    QTest::addColumn<QString>("checkField");
    QTest::addColumn<bool>("withNone");
    QTest::addColumn<QString>("noneText");
    QTest::addColumn<QString>("marks");

    // clang-format off
    QTest::newRow("all checked")              << "LoadFromDataSet"        << ""            << false << ""  << "xxxxxxx";
    // The none item adds a mark in front, hence eight marks for seven towns. It is checked in the
    // rows here that have one, whatever the check field says.
    QTest::newRow("none item")                << "LoadFromDataSet"        << ""            << true  << ""  << "xxxxxxxx";
    QTest::newRow("none item named")          << "LoadFromOpenDataSet"    << ""            << true  << "(sans ville)" << "xxxxxxxx";
    // ACTIF holds true, false, null, true, false, true, null, which gives x..x.x. with null
    // treated as false.
    QTest::newRow("boolean")                  << "LoadFromDataSet"        << "ACTIF"       << false << ""  << "x..x.x.";
    QTest::newRow("boolean, none item")       << "LoadFromDataSetChecked" << "actif"       << true  << ""  << "xx..x.x.";
    // COCHE holds 1, 0, 2, null, 1, 1, null. The 2 of Nantes leaves its item unchecked: an integer
    // must equal 1, not merely differ from 0.
    QTest::newRow("integer")                  << "LoadFromOpenDataSet"    << "Coche"       << false << ""  << "x...xx.";
    QTest::newRow("integer, none item")       << "LoadFromDataSetChecked" << "COCHE"       << true  << "Aucune" << "xx...xx.";
    QTest::newRow("smallint")                 << "LoadFromDataSetChecked" << "COCHE_PETIT" << false << ""  << "xx..x..";
    QTest::newRow("bigint as text")           << "LoadFromDataSet"        << "COCHE_GRAND" << false << ""  << "x.x..x.";
    // The text must be exactly "1". The values "01", " 1", "true" and "1 " leave their items
    // unchecked, so no trimming or number conversion may be added to the comparison.
    QTest::newRow("text: only \"1\"")         << "LoadFromDataSetChecked" << "COCHE_TXT"   << false << ""  << "x....x.";
    QTest::newRow("text, none item")          << "LoadFromOpenDataSet"    << "coche_txt"   << true  << ""  << "xx....x.";
    // clang-format on
}

void TestDatasetCheckListBox::fill() {
    QFETCH(QString, load);
    QFETCH(QString, checkField);
    QFETCH(bool, withNone);
    QFETCH(QString, noneText);
    QFETCH(QString, marks);

    // The query is prepared or executed according to the method under test, and the adapter is
    // then laid over it in that state.
    QSqlQuery query(db());
    // LoadFromDataSet opens the query itself; the other two read it as it stands.
    if (load == "LoadFromDataSet")
        QVERIFY(query.prepare(AllTowns));
    else
        QVERIFY2(query.exec(AllTowns), qPrintable(query.lastError().text()));
    TZELSqlQueryDataSet dataSet(query);
    TZELDatasetCheckListBox box;
    // Must be set before the fill, which creates the none item and gives it this text. An empty
    // designation falls back to "Aucun".
    box.setNoneSelectionDesignation(noneText);
    if (load == "LoadFromDataSet") {
        box.setCheckFieldName(checkField);
        box.LoadFromDataSet(dataSet, withNone);
    } else if (load == "LoadFromOpenDataSet") {
        box.setCheckFieldName(checkField);
        box.LoadFromOpenDataSet(dataSet, withNone);
    } else {
        // Here the check field comes as an argument; the check on CheckFieldName below shows that
        // it is stored in the box as well.
        box.LoadFromDataSetChecked(dataSet, checkField, withNone);
    }

    QStringList texts = TownNames;
    QStringList ids = TownIds;
    if (withNone) {
        texts.prepend(noneText.isEmpty() ? "Aucun" : noneText);
        ids.prepend("-1");
    }
    QCOMPARE(itemTexts(box), texts);
    QCOMPARE(marksOf(box), marks);
    QCOMPARE(box.Identifiers(), ids);
    QCOMPARE(box.WithNoneItem(), withNone);
    QCOMPARE(box.CheckFieldName(), checkField);
    for (int i = 0; i < box.count(); ++i)
        QVERIFY(box.item(i)->flags().testFlag(Qt::ItemIsUserCheckable));
    // Left open, at its end.
    QVERIFY(query.isActive());
    QVERIFY(dataSet.Eof());
}

void TestDatasetCheckListBox::fillReplacesItemsAndKeepsTheDatasetOrder() {
    QSqlQuery query(db());
    QVERIFY(query.exec(AllTowns));
    TZELSqlQueryDataSet dataSet(query);
    TZELDatasetCheckListBox box;
    // Identifiers match items by position, so sorting has to be off after a fill. With it on,
    // Brest would move to the top while the first identifier still belonged to Paris.
    box.setSortingEnabled(true);
    box.AddCheckItem("Ancien");
    // Identifiers() gives access to the box's own list, so it can be assigned. Two entries stand
    // against one item here to show that a fill replaces the list whole.
    box.Identifiers() = QStringList{"99", "98"};

    box.LoadFromDataSetChecked(dataSet, "ACTIF", true);
    QVERIFY(!box.isSortingEnabled());
    QCOMPARE(itemTexts(box), QStringList{"Aucun"} + TownNames);
    QCOMPARE(box.Identifiers(), QStringList{"-1"} + TownIds);

    // The check field is kept for later fills; the open dataset is read again
    // from its first record.
    box.LoadFromOpenDataSet(dataSet, false);
    QCOMPARE(itemTexts(box), TownNames);
    QCOMPARE(marksOf(box), "x..x.x.");
    QCOMPARE(box.Identifiers(), TownIds);
    QVERIFY(!box.WithNoneItem());
}

// The rows fix the order of steps for one record: designation, new item, check state, identifier.
// What is in the box at the error shows how far the fill got.
void TestDatasetCheckListBox::missingField_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("checkField");
    QTest::addColumn<bool>("withNone");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("marks");
    QTest::addColumn<QStringList>("ids");

    const QString noDesignation = "select ID, ACTIF from VILLES order by ID";
    const QString noId = "select DESIGNATION, ACTIF from VILLES order by ID";
    const QString both = "select ID, DESIGNATION from VILLES order by ID";
    // clang-format off
    QTest::newRow("no designation")
        << noDesignation << "" << false << "Champ 'designation' introuvable"
        << QStringList{} << "" << QStringList{};
    QTest::newRow("no designation, none item")
        << noDesignation << "" << true << "Champ 'designation' introuvable"
        << QStringList{"Aucun"} << "x" << QStringList{"-1"};
    // The designation was found and the item added and checked before ID was looked up, so Paris
    // stays in the box with no matching identifier.
    QTest::newRow("no ID: item left without identifier")
        << noId << "" << false << "Champ 'ID' introuvable"
        << QStringList{"Paris"} << "x" << QStringList{};
    QTest::newRow("no ID, none item")
        << noId << "ACTIF" << true << "Champ 'ID' introuvable"
        << QStringList{"Aucun", "Paris"} << "xx" << QStringList{"-1"};
    // The query does have an ID, yet Paris gets no identifier: the check field is read first and
    // its absence ends the fill. The item remains unchecked.
    QTest::newRow("no check field")
        << both << "ACTIF" << true << "Champ 'ACTIF' introuvable"
        << QStringList{"Aucun", "Paris"} << "x." << QStringList{"-1"};
    // clang-format on
}

void TestDatasetCheckListBox::missingField() {
    QFETCH(QString, sql);
    QFETCH(QString, checkField);
    QFETCH(bool, withNone);
    QFETCH(QString, error);
    QFETCH(QStringList, texts);
    QFETCH(QString, marks);
    QFETCH(QStringList, ids);

    QSqlQuery query(db());
    QVERIFY(query.prepare(sql));
    TZELSqlQueryDataSet dataSet(query);
    TZELDatasetCheckListBox box;
    box.setCheckFieldName(checkField);
    box.setFieldname("VILLE_ID");
    // The exception does not undo the fill; the comparisons below describe the partial content it
    // leaves, and the query stays open.
    QCOMPARE(errorOf([&] { box.LoadFromDataSet(dataSet, withNone); }), error);

    QCOMPARE(itemTexts(box), texts);
    QCOMPARE(marksOf(box), marks);
    QCOMPARE(box.Identifiers(), ids);
    QCOMPARE(box.WithNoneItem(), withNone);
    QVERIFY(query.isActive());
    // A checked item without identifier stops the clause.
    if (marks.lastIndexOf(u'x') >= ids.size())
        QCOMPARE(errorOf([&] { box.GetClause(false); }),
                 QStringLiteral("Index de liste hors limites (%1) : l'élément %1 n'a pas "
                                "d'identifiant")
                     .arg(ids.size()));
}

void TestDatasetCheckListBox::closedDataSet() {
    const QString closed =
        "Impossible d'effectuer cette opération sur un ensemble de données fermé";
    QSqlQuery query(db());
    QVERIFY(query.prepare(AllTowns));
    TZELSqlQueryDataSet dataSet(query);
    TZELDatasetCheckListBox box;
    box.LoadFromDataSet(dataSet, false);
    QCOMPARE(box.count(), 7);

    dataSet.Close();
    QVERIFY(!query.isActive());
    // The box is emptied and the none item added before the dataset is read, so the old towns are
    // gone even though the fill fails.
    QCOMPARE(errorOf([&] { box.LoadFromOpenDataSet(dataSet, true); }), closed);
    QCOMPARE(itemTexts(box), QStringList{"Aucun"});
    QCOMPARE(box.Identifiers(), QStringList{"-1"});

    QCOMPARE(errorOf([&] { box.LoadFromDataSetChecked(dataSet, "COCHE", false); }), closed);
    QCOMPARE(box.count(), 0);
    // The new check field is stored although the fill failed, and the next fill below uses it.
    QCOMPARE(box.CheckFieldName(), "COCHE");

    // LoadFromDataSet opens it again.
    box.LoadFromDataSet(dataSet, false);
    QCOMPARE(marksOf(box), "x...xx.");
}

void TestDatasetCheckListBox::queryThatCannotOpen() {
    QSqlQuery query(db());
    // The result is left unchecked because preparing may already fail on the absent table; what
    // matters is the error that LoadFromDataSet raises afterwards.
    query.prepare("select ID, DESIGNATION from TABLE_ABSENTE");
    TZELSqlQueryDataSet dataSet(query);
    TZELDatasetCheckListBox box;
    const QString error = errorOf([&] { box.LoadFromDataSet(dataSet, true); });
    // Compares just the fixed beginning; the whole message is printed if it differs.
    QVERIFY2(error.startsWith("Impossible d'ouvrir la requête : "), qPrintable(error));
    QCOMPARE(itemTexts(box), QStringList{"Aucun"});
}

// A forward-only query is read once: a second fill from it as it stands
// cannot go back, while LoadFromDataSet runs it again.
void TestDatasetCheckListBox::forwardOnlyQuery() {
    QSqlQuery query(db());
    // Has to be set before exec to apply to this result set.
    query.setForwardOnly(true);
    QVERIFY(query.exec(AllTowns));
    TZELSqlQueryDataSet dataSet(query);
    TZELDatasetCheckListBox box;
    box.LoadFromOpenDataSet(dataSet, false);
    QCOMPARE(itemTexts(box), TownNames);

    QCOMPARE(errorOf([&] { box.LoadFromOpenDataSet(dataSet, false); }),
             "Impossible de revenir au premier enregistrement d'une requête à lecture unique");
    // Running the query again gives a new result set positioned before its first record, so two
    // fills in a row work here.
    box.LoadFromDataSet(dataSet, true);
    QCOMPARE(itemTexts(box), QStringList{"Aucun"} + TownNames);
    box.LoadFromDataSet(dataSet, false);
    QCOMPARE(box.Identifiers(), TownIds);
}

void TestDatasetCheckListBox::conditionSelectsTheCheckedRows_data() {
    QTest::addColumn<bool>("codeColumn");
    QTest::addColumn<bool>("withNone");
    // One mark per item in the box's order, the none item first when there is one. Checking
    // numbers 1, 3 and 5 must select nine movements, since each number occurs in three of them.
    QTest::addColumn<QString>("marks");
    QTest::addColumn<bool>("withAnd");
    QTest::addColumn<bool>("notIn");

    // clang-format off
    // NUMEROS: items 1..30 in order, after the none item when there is one.
    QTest::newRow("numbers, three")          << false << false << "x.x.x" + repeat('.', 25)      << false << false;
    QTest::newRow("numbers, 20 of 30")       << false << false << repeat('x', 20) + repeat('.', 10) << true << false;
    // 25 checked against 5 unchecked is past the point where the condition switches to listing the
    // unchecked identifiers; the 20 of the row above are not.
    QTest::newRow("numbers, 25 of 30")       << false << false << repeat('x', 25) + repeat('.', 5)  << false << true;
    // Must select just the rows with a null number: 31, 62 and 93.
    QTest::newRow("numbers, only none")      << false << true  << "x" + repeat('.', 30)          << true  << false;
    QTest::newRow("numbers, none and two")   << false << true  << "xx" + repeat('.', 28) + "x"   << false << false;
    QTest::newRow("numbers, two, none unchecked") << false << true << ".x" + repeat('.', 28) + "x" << false << false;
    QTest::newRow("numbers, not in with none")    << false << true << "x" + repeat('x', 24) + repeat('.', 6) << false << true;
    QTest::newRow("numbers, not in, none unchecked") << false << true << "." + repeat('x', 25) + repeat('.', 5) << true << true;
    // CODES: A, B C, C06 ... C25, D'E, O'Neil Jr, Zoé.
    QTest::newRow("codes, quotes and blanks") << true << false << "xx" + repeat('.', 20) + "xxx" << false << false;
    QTest::newRow("codes, not in over quotes") << true << false << "x." + repeat('x', 20) + "..." << true << true;
    QTest::newRow("codes, none and quotes")   << true << true  << "x" + repeat('.', 22) + "x.x"  << true  << false;
    QTest::newRow("codes, only none")         << true << true  << "x" + repeat('.', 25)          << false << false;
    QTest::newRow("codes, not in with none")  << true << true  << "xx." + repeat('x', 20) + ".x." << false << true;
    QTest::newRow("codes, not in, none unchecked") << true << true << ".x." + repeat('x', 20) + "x.." << true << true;
    // clang-format on
}

void TestDatasetCheckListBox::conditionSelectsTheCheckedRows() {
    QFETCH(bool, codeColumn);
    QFETCH(bool, withNone);
    QFETCH(QString, marks);
    QFETCH(bool, withAnd);
    QFETCH(bool, notIn);

    QSqlQuery query(db());
    QVERIFY(query.prepare(codeColumn ? "select ID, DESIGNATION from CODES order by ID"
                                     : "select ID, DESIGNATION from NUMEROS order by ID"));
    TZELSqlQueryDataSet dataSet(query);
    TZELDatasetCheckListBox box;
    box.setFieldname(codeColumn ? "CODE" : "NUMERO_ID");
    box.setStringIdentifiers(codeColumn);
    box.LoadFromDataSet(dataSet, withNone);
    // Also protects setMarks, which reads one mark per item.
    QCOMPARE(box.count(), marks.size());
    setMarks(box, marks);

    const QString clause = box.GetClause(withAnd);
    // With withAnd the clause starts with "and", so it needs a condition in front. PK > 0 holds
    // for the keys 1 to 93 and does not change the result.
    qInfo("where %s", qPrintable(withAnd ? "PK > 0" + clause : clause));
    QCOMPARE(clause.contains(" not in ("), notIn);
    // Holds for both forms, since " not in (" contains " in (" too. It makes sure that the clause
    // is not empty.
    QVERIFY(clause.contains(" in ("));
    const QString condition = withAnd ? "PK > 0" + clause : clause;

    const QList<int> expected = expectedRows(box, codeColumn);
    // An expected result of nothing or of everything would let a condition that is always false or
    // always true pass unnoticed.
    QVERIFY(!expected.isEmpty() && expected.size() < FMovements.size());
    QCOMPARE(selectedRows(condition), expected);

    // Here the condition ends the statement, with no order by behind it, so the clause is also
    // tried as the last piece of text.
    QSqlQuery count(db());
    QVERIFY2(count.exec("select count(*) from MOUVEMENTS where " + condition),
             qPrintable(count.lastError().text()));
    QVERIFY(count.next());
    QCOMPARE(count.value(0).toInt(), expected.size());
}

// The movements whose column holds a checked identifier, and those whose
// column is null when the none item is checked.
QList<int> TestDatasetCheckListBox::expectedRows(TZELDatasetCheckListBox& box,
                                                 bool codeColumn) const {
    const QStringList checked = box.GetCheckedIdentifiers();
    // Item 0 is the none item only if WithNoneItem() says so; otherwise it is an ordinary record
    // and says nothing about nulls.
    const bool noneChecked = box.WithNoneItem() && box.item(0)->checkState() == Qt::Checked;
    QList<int> rows;
    for (const Movement& movement : FMovements) {
        const QVariant value = codeColumn ? movement.code : movement.numero;
        // Null rows depend on the none item alone. Its identifier -1 occurs in neither column of
        // the movements, so it cannot select a row by value.
        if (value.isNull() ? noneChecked : checked.contains(value.toString()))
            rows.append(movement.pk);
    }
    return rows;
}

QList<int> TestDatasetCheckListBox::selectedRows(const QString& condition) {
    QSqlQuery query(db());
    QList<int> rows;
    if (!query.exec("select PK from MOUVEMENTS where " + condition + " order by PK")) {
        qWarning("%s", qPrintable(query.lastError().text()));
        // No movement has the key -1, so a refused statement cannot be mistaken for a valid
        // result; the server's message goes to the log.
        return {-1};
    }
    while (query.next())
        rows.append(query.value(0).toInt());
    return rows;
}

// The box is a widget, so the generated main has to create a full application object. The moc file
// is included below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestDatasetCheckListBox)
#include "tst_datasetchecklistbox.moc"
