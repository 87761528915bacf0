// How page-level backups link into chains, without a server: files that
// carry only the facts a .nbz ends with (NbzFormat) are enough for the
// chain a restore takes, the level the next backup gets and what --keep
// deletes.
#include "TestFiles.h"
#include "cli/BackupPattern.h"
#include "cli/BackupRotation.h"
#include "exceptions/Exception.h"
#include "workflow/storage/LocalStorage.h"
#include "workflow/storage/NbzFormat.h"
#include "workflow/storage/PageChain.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace TestFiles;

namespace {

// Seconds in a day. The tables below give times as small whole days, and both writeFacts() and
// level() multiply by this, so a backup's time and the schedule's now share one unit and one zero.
constexpr std::int64_t day = 24 * 60 * 60;

// One file: "name level guid previous" and optionally a server version
// and a time in days.
struct Made {
    // The order of the fields matters: the tables fill them by position. A row that sets days must
    // therefore spell out the version before it, as level_data() does.
    QString name;
    std::uint32_t level;
    QString guid;
    QString previous = {};
    QString version = QStringLiteral("LI-V3.0.11.33637");
    std::int64_t days = 0;
};

using MadeFiles = QList<Made>;

// The file written holds nothing but the facts frame, with no pages in front. The scn follows from
// the level (level 2 gets 20), and every file names the same database path, so the GUIDs are what
// tells one chain from another here.
void writeFacts(const QString& folder, const Made& made) {
    const PageBackupFacts facts{.level = made.level,
                                .guid = made.guid.toStdString(),
                                .previousGuid = made.previous.toStdString(),
                                .scn = made.level * 10,
                                .pageSize = 8192,
                                .serverVersion = made.version.toStdString(),
                                .server = "localhost",
                                .database = "/d/s.fdb",
                                .time = made.days * day};
    const std::vector<char> frame = NbzFormat::factsFrame(facts);
    // The size is passed along because the frame is binary: without it QByteArray would stop at
    // the first zero byte.
    writeChecked(folder + '/' + made.name,
                 QByteArray(frame.data(), static_cast<int>(frame.size())));
}

} // namespace

// Qt Test pairs each slot with the _data slot of the same name and runs it once per row. The rows
// share nothing but scratch, in which each gets a folder of its own.
class TestPageChain : public QObject {
    Q_OBJECT
private slots:
    void factsRoundTrip();
    void chain_data();
    void chain();
    void level_data();
    void level();
    void keepCountsChains_data();
    void keepCountsChains();

private:
    QString freshFolder();
    QTemporaryDir scratch;
};

// The folder is named after the running test and its row, so files of one row can't become links
// or surplus in another. A row's tag is thus part of a path: a slash in it would mean a nested
// folder. A test without rows has a null tag, which adds nothing to the name.
QString TestPageChain::freshFolder() {
    const QString folder = scratch.filePath(QString::fromLatin1(QTest::currentTestFunction()) +
                                            '/' + QString::fromLatin1(QTest::currentDataTag()));
    freshSharedFolder(folder);
    return folder;
}

// What is written is read back; a frame of another kind, or a cut one, is none.
void TestPageChain::factsRoundTrip() {
    const QString folder = freshFolder();
    writeFacts(folder, {"a.nbz", 2, "{G2}", "{G1}"});
    const auto facts = NbzFormat::factsOf((folder + "/a.nbz").toStdString());
    QVERIFY(facts);
    QCOMPARE(facts->level, 2u);
    QCOMPARE(facts->guid, std::string("{G2}"));
    QCOMPARE(facts->previousGuid, std::string("{G1}"));
    QCOMPARE(facts->serverVersion, std::string("LI-V3.0.11.33637"));
    QCOMPARE(facts->database, std::string("/d/s.fdb"));

    const QByteArray whole = contentOf(folder + "/a.nbz");
    // A single byte missing at the end is enough for the facts to be refused. The copy has its own
    // name, so a.nbz stays whole.
    writeChecked(folder + "/cut.nbz", whole.left(whole.size() - 1));
    QVERIFY(!NbzFormat::factsOf((folder + "/cut.nbz").toStdString()));
    // A level above 0 without the level it builds on is no fact of ours.
    writeFacts(folder, {"unlinked.nbz", 1, "{G1}"});
    QVERIFY(!NbzFormat::factsOf((folder + "/unlinked.nbz").toStdString()));
}

void TestPageChain::chain_data() {
    QTest::addColumn<MadeFiles>("files");
    QTest::addColumn<QString>("latest");
    // The chain's names, or the words the refusal must hold.
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("refused");
    const Made a0{"a0.nbz", 0, "{A0}"};
    const Made a1{"a1.nbz", 1, "{A1}", "{A0}"};
    const Made a2{"a2.nbz", 2, "{A2}", "{A1}"};
    QTest::newRow("levels 0, 1 and 2")
        << MadeFiles{a0, a1, a2} << "a2.nbz" << QStringList{"a0.nbz", "a1.nbz", "a2.nbz"} << false;
    QTest::newRow("a level 0 alone")
        << MadeFiles{a0, a1} << "a0.nbz" << QStringList{"a0.nbz"} << false;
    // The way down follows the GUIDs, not the levels or the neighbours: a1b names {A0}, so a1 and
    // a2 stay out although they lie in the same folder.
    QTest::newRow("a second level 1 on the same level 0")
        << MadeFiles{a0, a1, a2, {"a1b.nbz", 1, "{A1B}", "{A0}"}} << "a1b.nbz"
        << QStringList{"a0.nbz", "a1b.nbz"} << false;
    // a2 builds on {A1}, which no file carries. The refusal has to name the level looked for (2 -
    // 1 = 1), that GUID and the file that needs it.
    QTest::newRow("the middle level missing")
        << MadeFiles{a0, a2} << "a2.nbz" << QStringList{"niveau 1", "{A1}", "a2.nbz", "rien"}
        << true;
    // b1 has the right level but not the GUID a2 asks for. It must not be taken as the link, and
    // the refusal has to name it.
    QTest::newRow("the level 1 of another database")
        << MadeFiles{a0, {"b1.nbz", 1, "{B1}", "{B0}"}, a2} << "a2.nbz"
        << QStringList{"{A1}", "b1.nbz", "autre base"} << true;
    QTest::newRow("the level 0 missing")
        << MadeFiles{a1} << "a1.nbz" << QStringList{"niveau 0", "{A0}"} << true;
    // Here the GUIDs do link up, {A1} on {A0}; the refusal comes from the versions alone, V4 below
    // V3.
    QTest::newRow("another major version")
        << MadeFiles{{"a0.nbz", 0, "{A0}", {}, "LI-V4.0.5.3140"}, a1} << "a1.nbz"
        << QStringList{"LI-V4.0.5.3140", "même version"} << true;
}

// The chain a restore takes, or its refusal naming what is missing.
void TestPageChain::chain() {
    QFETCH(MadeFiles, files);
    QFETCH(QString, latest);
    QFETCH(QStringList, expected);
    QFETCH(bool, refused);
    const QString folder = freshFolder();
    for (const Made& made : files)
        writeFacts(folder, made);
    // A file with the right extension but no facts in it must change neither the chain nor the
    // refusal.
    writeChecked(folder + "/notes.nbz", "not a backup");
    try {
        QStringList names;
        // The order counts as well: the comparison expects level 0 first and the file asked for
        // last. Folders are stripped, since they differ from run to run.
        for (const auto& link :
             PageChain::upTo(LocalStorage(), (folder + '/' + latest).toStdString()))
            names << QFileInfo(QString::fromStdString(link.name)).fileName();
        QVERIFY2(!refused, qPrintable(names.join(' ')));
        QCOMPARE(names, expected);
    } catch (const Exception& e) {
        // An exception in a row that expects a chain fails here and shows its own text.
        QVERIFY2(refused, e.what());
        for (const QString& word : expected)
            QVERIFY2(QString::fromUtf8(e.what()).contains(word), e.what());
    }
}

void TestPageChain::level_data() {
    QTest::addColumn<MadeFiles>("files");
    QTest::addColumn<QString>("lastGuid");
    // -1: --incremental.
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("fullEvery");
    QTest::addColumn<int>("today");
    // -1: refused.
    QTest::addColumn<int>("level");
    const Made a0{"a0.nbz", 0, "{A0}", {}, "LI-V3.0.11.33637", 10};
    const Made a1{"a1.nbz", 1, "{A1}", "{A0}", "LI-V3.0.11.33637", 11};
    const Made a2{"a2.nbz", 2, "{A2}", "{A1}", "LI-V3.0.11.33637", 12};
    const MadeFiles chain{a0, a1, a2};
    QTest::newRow("incremental, no backup yet") << MadeFiles{} << "" << -1 << 0 << 12 << 0;
    QTest::newRow("incremental, the last one elsewhere") << chain << "{X}" << -1 << 0 << 12 << 0;
    QTest::newRow("incremental after a level 0") << chain << "{A0}" << -1 << 0 << 12 << 1;
    QTest::newRow("incremental after a level 1") << chain << "{A1}" << -1 << 0 << 12 << 2;
    // The level after 2 would be 3, above the maxLevel of 2 set in level(), so the next one goes
    // back to 1 on the same level 0.
    QTest::newRow("incremental past the highest level") << chain << "{A2}" << -1 << 0 << 12 << 1;
    QTest::newRow("incremental, level 0 young enough") << chain << "{A2}" << -1 << 7 << 16 << 1;
    // The age is that of the chain's level 0, not of its last backup: 17 - 10 = 7 days reaches the
    // limit, while a1 is only 6 days old. In the row above, 16 - 10 = 6 is still below it.
    QTest::newRow("incremental, level 0 too old") << chain << "{A1}" << -1 << 7 << 17 << 0;
    QTest::newRow("level 0 asked, nothing there") << MadeFiles{} << "" << 0 << 0 << 12 << 0;
    QTest::newRow("level 2 on the last level 1") << chain << "{A1}" << 2 << 0 << 12 << 2;
    QTest::newRow("level 1 again on the last level 2") << chain << "{A2}" << 1 << 0 << 12 << 1;
    QTest::newRow("level 3 on a level 1") << chain << "{A1}" << 3 << 0 << 12 << -1;
    // The same unknown GUID gives --incremental a level 0, but a level asked for by number is
    // refused rather than replaced by another.
    QTest::newRow("level 1, the last one elsewhere") << chain << "{X}" << 1 << 0 << 12 << -1;
    QTest::newRow("level 1, no backup ever") << chain << "" << 1 << 0 << 12 << -1;
}

// The level of the next backup: what --incremental gives, and a level that
// the server could not build (and would fail on) refused beforehand.
void TestPageChain::level() {
    QFETCH(MadeFiles, files);
    QFETCH(QString, lastGuid);
    QFETCH(int, asked);
    QFETCH(int, fullEvery);
    QFETCH(int, today);
    QFETCH(int, level);
    const QString folder = freshFolder();
    for (const Made& made : files)
        writeFacts(folder, made);
    const PageChain::Schedule schedule{
        .lastGuid = lastGuid.toStdString(),
        .level = asked < 0 ? std::nullopt : std::optional(static_cast<std::uint32_t>(asked)),
        .fullEveryDays = fullEvery > 0 ? std::optional(fullEvery) : std::nullopt,
        .maxLevel = 2,
        .now = today * day};
    const std::string target = (folder + "/next.nbz").toStdString();
    // This has to come before the cast below, which would turn -1 into 4294967295.
    if (level < 0) {
        QVERIFY_THROWS_EXCEPTION(Exception, PageChain::levelFor(LocalStorage(), target, schedule));
        return;
    }
    QCOMPARE(PageChain::levelFor(LocalStorage(), target, schedule),
             static_cast<std::uint32_t>(level));
}

void TestPageChain::keepCountsChains_data() {
    QTest::addColumn<int>("keep");
    QTest::addColumn<QStringList>("removed");
    QTest::newRow("keep 1: the chain written to")
        << 1
        << QStringList{"s_2024-01-01_000000.nbz", "s_2024-01-02_000000.nbz",
                       "s_2024-03-01_000000.nbz"};
    // Chains are counted, not files: B stays with its three files and C with its one, as March is
    // newer than A's January.
    QTest::newRow("keep 2: and the newest other chain")
        << 2 << QStringList{"s_2024-01-01_000000.nbz", "s_2024-01-02_000000.nbz"};
    QTest::newRow("keep 3: every chain") << 3 << QStringList{};
}

// --keep N keeps N chains whole: the chain just written to, old level 0
// included, and the newest others; a chain goes with all its files.
void TestPageChain::keepCountsChains() {
    QFETCH(int, keep);
    QFETCH(QStringList, removed);
    const QString folder = freshFolder();
    // Chain A (January), chain C (one level 0 in March), chain B (February,
    // written to today).
    for (const Made& made :
         {Made{"s_2024-01-01_000000.nbz", 0, "{A0}"},
          Made{"s_2024-01-02_000000.nbz", 1, "{A1}", "{A0}"},
          Made{"s_2024-02-01_000000.nbz", 0, "{B0}"}, Made{"s_2024-03-01_000000.nbz", 0, "{C0}"},
          Made{"s_2024-02-02_000000.nbz", 1, "{B1}", "{B0}"},
          Made{"s_2024-04-01_000000.nbz", 2, "{B2}", "{B1}"}})
        writeFacts(folder, made);
    // The names written above follow this pattern, with s for the database /d/s.fdb.
    const BackupPattern pattern(folder + QStringLiteral("/{database}_{date}.nbz"),
                                QStringLiteral("/d/s.fdb"));
    QStringList expected;
    for (const QString& name : removed)
        expected << folder + '/' + name;
    expected.sort();
    // All these files carry the time 0 in their facts, so the age of a chain can't come from
    // there. The last argument names the file just written, which makes B the chain to keep first
    // although its level 0 is older than C.
    QStringList surplus = BackupRotation::surplus(
        LocalStorage(), pattern, {.newest = keep, .now = QDateTime(QDate(2024, 4, 1), QTime(0, 0))},
        folder + "/s_2024-04-01_000000.nbz");
    // Both lists are sorted because only the set of files matters, not the order in which they are
    // named.
    surplus.sort();
    QCOMPARE(surplus, expected);
}

// No window system is needed: this main creates a QCoreApplication. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPageChain)
#include "tst_pagechain.moc"
