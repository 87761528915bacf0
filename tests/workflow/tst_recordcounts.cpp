// The record counts read from the server's verbose output, and how a
// restore's counts are compared with the backup's.
#include "workflow/progress/RecordCounts.h"

#include <QtTest>

namespace {

// Feeds the lines one by one, in order, to a fresh counter. The order matters: a line of records
// names no table, so its number belongs to the table named last before it.
RecordCounts read(RecordCounts::Output output, const QStringList& lines) {
    RecordCounts counts(output);
    for (const QString& line : lines)
        counts.read(line.toStdString());
    return counts;
}

// Lines as this server writes them, spaces at the ends included.
const QStringList kBackup = {
    "gbak:readied database /srv/base.fdb for backup ",
    "gbak:    writing data for table CLIENTS ",
    "gbak:10000 records written ",
    "gbak:20000 records written ",
    "gbak:20345 records written ",
    "gbak:    writing data for table EMPTY ",
    "gbak:    writing data for table ORDERS ",
    "gbak:7 records written ",
    "gbak:writing table constraints ",
    "gbak:closing file, committing, and finishing. 971776 bytes written ",
};

// The rows of comparison_data() edit this list by position: index 3 holds the last total of
// CLIENTS, index 4 opens ORDERS. A line added or moved here shifts them.
const QStringList kRestore = {
    "gbak:restoring table CLIENTS ",           "gbak:restoring data for table CLIENTS",
    "gbak:   10000 records restored",          "gbak:   20345 records restored",
    "gbak:restoring data for table ORDERS",    "gbak:   7 records restored",
    "gbak:finishing, closing, and going home",
};

} // namespace

class TestRecordCounts : public QObject {
    Q_OBJECT
private slots:
    void backupOutput();
    // QtTest calls this before comparison(), which then runs once for each row.
    void comparison_data();
    void comparison();
};

void TestRecordCounts::backupOutput() {
    const RecordCounts counts = read(RecordCounts::Output::Backup, kBackup);
    // The numbers are running totals, so the last one stands: CLIENTS has 20345, not 10000 + 20000
    // + 20345. EMPTY is named with no number after it and still gets an entry, at 0.
    const std::map<std::string, std::uint64_t> expected{
        {"CLIENTS", 20345}, {"EMPTY", 0}, {"ORDERS", 7}};
    QVERIFY(counts.tables() == expected);
    // 20345 + 0 + 7; the bytes of the closing line are not records.
    QCOMPARE(counts.records(), std::uint64_t(20352));
    // The lines of the other direction count nothing.
    QVERIFY(read(RecordCounts::Output::Restore, kBackup).tables().empty());
}

void TestRecordCounts::comparison_data() {
    QTest::addColumn<QStringList>("restore");
    QTest::addColumn<QString>("difference");
    // EMPTY has 0 records in the backup and no entry in the restore, which must count as equal.
    QTest::newRow("the same, an empty table never named") << kRestore << "";
    QStringList fewer = kRestore;
    fewer.replace(3, "gbak:   20344 records restored");
    QTest::newRow("one record less")
        << fewer
        << "table CLIENTS : 20345 enregistrements sauvegardés, 20344 enregistrements restaurés";
    // The first four lines end with the total of CLIENTS, so ORDERS is never named and compares as
    // 0.
    QTest::newRow("a table missing") << kRestore.mid(0, 4)
                                     << "table ORDERS : 7 enregistrements sauvegardés, 0 "
                                        "enregistrement restauré";
    QStringList more = kRestore;
    // These come after the closing line and must still be counted.
    more << "gbak:restoring data for table EXTRA"
         << "gbak:   1 records restored";
    QTest::newRow("a table more") << more
                                  << "table EXTRA : 1 enregistrement restauré, aucun sauvegardé";
}

void TestRecordCounts::comparison() {
    QFETCH(QStringList, restore);
    QFETCH(QString, difference);
    const RecordCounts backup = read(RecordCounts::Output::Backup, kBackup);
    const RecordCounts restored = read(RecordCounts::Output::Restore, restore);
    // The backup's counts are the receiver, since the text tells saved from restored; equal counts
    // give an empty text.
    QCOMPARE(QString::fromStdString(backup.differenceFrom(restored)), difference);
}

QTEST_GUILESS_MAIN(TestRecordCounts)
#include "tst_recordcounts.moc"
