/*
 * Runs page-level backups, restores and validations on the test server, and checks the request
 * bytes and header parsing on fixed data. One source database is shared by the chain test and the
 * damage test; the failure test makes its own for each row. Qt Test runs the slots in the order
 * they are declared, and the chain test must come before the damage test, since it expects a
 * source database that has never been backed up. Row contents are compared through digests, and
 * the links between levels through the GUIDs in the backup files.
 */
#include "ServerFixture.h"
#include "ServerLogin.h"
#include "firebird/DatabaseBackupState.h"
#include "firebird/DatabaseValidation.h"
#include "firebird/EIBInterBaseError.h"
#include "firebird/PageBackupHeader.h"
#include "firebird/PageBackupService.h"
#include "firebird/ServerAnswer.h"
#include "firebird/ServerVersion.h"
#include "firebird/ServiceParameterBlock.h"

#include <QtTest>

#include <fstream>

namespace {

std::string path(const QString& name) {
    return ServerFixture::freshPath(name).toStdString();
}

// The text begins with the number of rows and a space, which the failure test uses to count them.
QString digest(const std::string& database) {
    return ServerFixture::clientsDigest(QString::fromStdString(database));
}

// Changes AMOUNT without adding or removing rows, so the digest changes while the row count stays.
void update(const QString& database, const QString& where) {
    ServerFixture::isql(database,
                        "UPDATE CLIENTS SET AMOUNT = AMOUNT + 1 WHERE " + where + "; COMMIT;");
}

// Picks the GUID form from the server's line, 4 and later against earlier ones, because the same
// 16 bytes read differently in each. Throws when there is no header, so callers can compare fields
// without testing for one.
PageBackupHeader header(const std::string& file) {
    const auto read = PageBackupHeader::readFile(
        file, ServerFixture::firebirdLine() >= 4 ? PageBackupHeader::GuidForm::Fields
                                                 : PageBackupHeader::GuidForm::EightNumbers);
    if (!read)
        throw std::runtime_error("no page-level backup header in " + file);
    return *read;
}

// A database's header page of `pageSize` bytes a page and the on-disk
// structure `ods`, with a backup GUID among its clumplets or none.
QByteArray headerPage(int pageSize, int ods, bool withGuid) {
    // The array is 8192 bytes whatever pageSize says; pageSize goes into the header field alone,
    // which lets a row claim an impossible size.
    QByteArray page(8192, '\0');
    page[0] = 1;
    // Low byte first: 8192 (0x2000) is stored as 00 20, and 3 as 03 00.
    page[16] = static_cast<char>(pageSize & 0xFF);
    page[17] = static_cast<char>(pageSize >> 8);
    page[18] = static_cast<char>(ods);
    page[19] = static_cast<char>(0x80);
    // The clumplets begin at a different offset for structure 12 than for the others.
    const int clumplets = ods == 12 ? 132 : 128;
    int end = clumplets;
    if (withGuid) {
        // A clumplet is a type byte, a length byte and its data: 2 + 16 = 18 bytes. The GUID
        // itself stays all zeros, as the rows test whether it is present, not its value.
        page[end] = 7;
        page[end + 1] = 16;
        end += 18;
    }
    // Where the clumplets end: 132 + 18 = 150 with a GUID in structure 12, or 132, an empty list,
    // without one. Both fit in one byte.
    page[66] = static_cast<char>(end);
    return page;
}

} // namespace

class TestPageBackup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void requestBytes();
    void chainRestoresEachPoint();
    void failuresLeaveTheServerAnswering_data();
    void failuresLeaveTheServerAnswering();
    void validationFindsADamagedPage();
    void headerOfOtherFiles_data();
    void headerOfOtherFiles();
    void guidAsEachServerWritesIt_data();
    void guidAsEachServerWritesIt();

private:
    // Made once in initTestCase. The chain test changes its rows and adds backups to its history,
    // so a new test must not count on its first state.
    QString sourceDb;
};

void TestPageBackup::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    sourceDb = ServerFixture::freshPath(QStringLiteral("pages_source.fdb"));
    ServerFixture::createDatabase(sourceDb, 3000);
}

// The server reads its options as these bytes: a level, the file, then the
// options that keep ON CONNECT triggers from running; one file item per
// level for the restore.
void TestPageBackup::requestBytes() {
    const std::vector<char> backup = ServiceParameterBlock::pageBackupRequest("d", "f", 2);
    // Strings carry a two-byte length, low byte first, so "d" is 1, 0, 'd'. The level and the
    // options are four-byte numbers, also low byte first, so level 2 is 2, 0, 0, 0.
    const std::vector<char> expected{isc_action_svc_nbak,
                                     isc_spb_dbname,
                                     1,
                                     0,
                                     'd',
                                     isc_spb_nbk_level,
                                     2,
                                     0,
                                     0,
                                     0,
                                     isc_spb_nbk_file,
                                     1,
                                     0,
                                     'f',
                                     isc_spb_options,
                                     isc_spb_nbk_no_triggers,
                                     0,
                                     0,
                                     0};
    QCOMPARE(backup, expected);
    const std::vector<char> restore = ServiceParameterBlock::pageRestoreRequest({"a", "b"}, "d");
    // The database comes first in the bytes although it is the second argument. The files keep the
    // order of the list, which is the order of the chain, and no level is sent.
    const std::vector<char> expectedRestore{isc_action_svc_nrest,
                                            isc_spb_dbname,
                                            1,
                                            0,
                                            'd',
                                            isc_spb_nbk_file,
                                            1,
                                            0,
                                            'a',
                                            isc_spb_nbk_file,
                                            1,
                                            0,
                                            'b'};
    QCOMPARE(restore, expectedRestore);
}

// Levels 0, 1 and 2 after changes in between: each prefix of the chain gives
// the rows as they were at its last level, and the files say how they link.
void TestPageBackup::chainRestoresEachPoint() {
    const ServiceLogin login = serverLogin();
    const std::string database = sourceDb.toStdString();
    // Holds while nothing has backed up the source database yet; a backup made earlier would leave
    // a GUID here.
    QCOMPARE(DatabaseBackupState::read(login, database).lastGuid, std::string());
    std::vector<std::string> files;
    QStringList digests;
    for (std::uint32_t level = 0; level < 3; ++level) {
        // Level 0 takes the rows as created; level 1 follows a change to IDs 100 to 130, level 2
        // one to IDs 200 to 230.
        if (level > 0)
            update(sourceDb,
                   QStringLiteral("ID BETWEEN %1 AND %2").arg(level * 100).arg(level * 100 + 30));
        // Taken after the change and before the backup, so digests[level] describes the rows that
        // this level must bring back.
        digests << digest(database);
        files.push_back(path(QStringLiteral("pages_level%1.nbk").arg(level)));
        int lines = 0;
        PageBackupService::backUp(
            login, {.database = database, .serverFile = files.back(), .level = level},
            {.onLine = [&](const std::string& line) { lines += !line.empty(); }});
        // The server's progress lines must reach the callback.
        QVERIFY(lines > 0);
    }
    // With equal digests, a restore that stopped at the wrong level would go unnoticed.
    QVERIFY(digests[0] != digests[1] && digests[1] != digests[2]);

    const PageBackupHeader level0 = header(files[0]);
    const PageBackupHeader level1 = header(files[1]);
    const PageBackupHeader level2 = header(files[2]);
    QCOMPARE(level0.level, 0u);
    QCOMPARE(level1.level, 1u);
    QCOMPARE(level2.level, 2u);
    // Each level above 0 names the GUID of the level it builds on; this is what ties the files
    // into a chain.
    QCOMPARE(level1.previousGuid, level0.guid);
    QCOMPARE(level2.previousGuid, level1.guid);
    QVERIFY(level0.guid != level1.guid && level1.guid != level2.guid);
    QCOMPARE(level0.pageSize, level1.pageSize);
    QVERIFY(level2.scn > level1.scn);
    // The GUIDs are those the server keeps in the database's history.
    const QString history = ServerFixture::isql(
        sourceDb,
        QStringLiteral("SELECT RDB$GUID FROM RDB$BACKUP_HISTORY ORDER BY RDB$BACKUP_ID;"));
    for (const auto& level : {level0, level1, level2})
        QVERIFY2(history.contains(QString::fromStdString(level.guid)), qPrintable(history));

    // A count of 1 restores level 0 alone and must match digests[0]; a count of 3 restores levels
    // 0 to 2 and must match digests[2]. Each goes to a database name of its own, as the server
    // refuses to restore over an existing one.
    for (std::size_t count = 1; count <= files.size(); ++count) {
        const std::string restored = path(QStringLiteral("pages_restored%1.fdb").arg(count));
        PageBackupService::restore(
            login,
            {.serverFiles = {files.begin(), files.begin() + static_cast<long>(count)},
             .database = restored},
            {});
        QCOMPARE(digest(restored), digests[static_cast<qsizetype>(count - 1)]);
    }
    QVERIFY(ServerVersion::of(login, database).starts_with("LI-V"));
    // After the backups the database must report the newest level as its last and must not be left
    // locked.
    const DatabaseBackupState state = DatabaseBackupState::read(login, database);
    QCOMPARE(state.lastGuid, level2.guid);
    QVERIFY(!state.locked);
}

// The texts select the branch in the test; "middle level missing" is the one its final else
// handles, so a new row needs a branch of its own.
void TestPageBackup::failuresLeaveTheServerAnswering_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("a backup of no database") << "missing database";
    QTest::newRow("a chain with its middle level missing") << "middle level missing";
    QTest::newRow("a restore over a database that is there") << "restore over a database";
    QTest::newRow("a restore of no file") << "missing file";
}

// Each failure is the server's, and the server answers afterwards. A
// backup that fails once the server has locked the database (a level whose
// previous level is not in the history, a file it cannot create) is never
// asked for: Firebird 3.0.11 stops answering after it (DatabaseBackupState).
void TestPageBackup::failuresLeaveTheServerAnswering() {
    QFETCH(QString, what);
    const ServiceLogin login = serverLogin();
    // Made again for each row, so that the backup history of one row does not reach the next.
    const QString database = ServerFixture::freshPath(QStringLiteral("pages_fail.fdb"));
    ServerFixture::createDatabase(database, 50);
    const std::string db = database.toStdString();
    const std::string level0 = path(QStringLiteral("pages_fail0.nbk"));
    const std::string level1 = path(QStringLiteral("pages_fail1.nbk"));
    const std::string level2 = path(QStringLiteral("pages_fail2.nbk"));
    const std::string restored = path(QStringLiteral("pages_fail_restored.fdb"));
    try {
        if (what == "missing database") {
            PageBackupService::backUp(
                login, {.database = path("pages_none.fdb"), .serverFile = level0}, {});
        } else if (what == "restore over a database") {
            PageBackupService::backUp(login, {.database = db, .serverFile = level0, .level = 0},
                                      {});
            // The target is the very database the backup came from; the row count at the end shows
            // that it survived the refusal.
            PageBackupService::restore(login, {.serverFiles = {level0}, .database = db}, {});
        } else if (what == "missing file") {
            // In this row level0 is just a name: no backup was written to it.
            PageBackupService::restore(login, {.serverFiles = {level0}, .database = restored}, {});
        } else {
            PageBackupService::backUp(login, {.database = db, .serverFile = level0, .level = 0},
                                      {});
            // Level 1 is really taken, so level 2 finds its predecessor in the history and
            // succeeds. Its file is then left out of the list, which moves the failure to the
            // restore.
            PageBackupService::backUp(login, {.database = db, .serverFile = level1, .level = 1},
                                      {});
            update(database, QStringLiteral("ID < 10"));
            PageBackupService::backUp(login, {.database = db, .serverFile = level2, .level = 2},
                                      {});
            PageBackupService::restore(login,
                                       {.serverFiles = {level0, level2}, .database = restored}, {});
        }
        QFAIL("the server accepted it");
    } catch (const EIBInterBaseError& e) {
        QVERIFY2(e.code() != 0, e.what());
        // The text is French for "no longer answers": the failure must be a refusal, not a server
        // gone silent.
        QVERIFY2(!QString::fromUtf8(e.what()).contains(QStringLiteral("ne répond plus")), e.what());
    }
    QVERIFY(ServerAnswer::answers(login));
    // Three characters, so that the space is compared too: a count of 500 would give "500" and not
    // match.
    QCOMPARE(digest(db).left(3), QStringLiteral("50 "));
}

// A page of a table overwritten on disk: the validation names it; the
// database it came from is sound.
void TestPageBackup::validationFindsADamagedPage() {
    const ServiceLogin login = serverLogin();
    const std::string level0 = path(QStringLiteral("pages_damage0.nbk"));
    PageBackupService::backUp(login, {.database = sourceDb.toStdString(), .serverFile = level0},
                              {});
    const std::string sound = path(QStringLiteral("pages_sound.fdb"));
    // Restoring the untouched file first shows that faults found later come from the bytes
    // overwritten below, not from the backup or the restore.
    PageBackupService::restore(login, {.serverFiles = {level0}, .database = sound}, {});
    QCOMPARE(DatabaseValidation::faults(login, sound), std::vector<std::string>{});

    const std::string damaged = path(QStringLiteral("pages_damaged.fdb"));
    // Read while the file is still intact; the loop below needs it to find the page boundaries.
    const std::uint32_t pageSize = header(level0).pageSize;
    {
        // The last pages hold the table's rows and blobs.
        std::fstream file(
            ServerFixture::testServer().hostPath(QString::fromStdString(level0)).toStdString(),
            std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(0, std::ios::end);
        const auto size = static_cast<std::uint64_t>(file.tellg());
        // Every seventh page from the middle on. In a file of 100 pages of 8192 bytes these are
        // pages 50, 57 and so on up to 99; the write for page 50 starts at 50 * 8192 + 64 =
        // 409664.
        for (std::uint64_t page = size / pageSize / 2; page < size / pageSize; page += 7) {
            file.seekp(static_cast<std::streamoff>(page * pageSize + 64));
            // Half a page from offset 64 stays inside the page: with 8192 bytes it covers 64 to
            // 4159. The page's first 64 bytes are kept. The stream closes at the end of this
            // block, so the damage is on disk before the restore reads it.
            file.write(std::string(pageSize / 2, '\xab').data(), pageSize / 2);
        }
    }
    PageBackupService::restore(login, {.serverFiles = {level0}, .database = damaged}, {});
    const std::vector<std::string> faults = DatabaseValidation::faults(login, damaged);
    QVERIFY(!faults.empty());
    // Without its first letter the word matches both "Error" and "error".
    QVERIFY2(QString::fromStdString(faults.front()).contains(QLatin1String("rror")),
             faults.front().c_str());
}

// Starts of files that the reader must refuse, of both kinds it knows: the NBAK header of the
// higher levels and the database header page that a level 0 backup begins with.
void TestPageBackup::headerOfOtherFiles_data() {
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("a gbak backup") << QByteArray("\x02\x00\x00\x00\x0c", 5) + QByteArray(8192, 'x');
    // The right signature and a level of 1, but the bytes stop before the GUIDs.
    QTest::newRow("NBAK cut short") << QByteArray("NBAK\x02\x00\x01\x00", 8);
    // Padded to 68 bytes, so that the level of 0 is what gets it refused rather than a short
    // length.
    QByteArray levelZero("NBAK\x02\x00\x00\x00", 8);
    levelZero.append(QByteArray(60, '\x10'));
    QTest::newRow("NBAK of level 0") << levelZero;
    QTest::newRow("a header page of 3 bytes a page") << headerPage(3, 12, true);
    QTest::newRow("a header page without a backup GUID") << headerPage(8192, 12, false);
    QTest::newRow("a header page of an unknown structure") << headerPage(8192, 14, true);
}
void TestPageBackup::headerOfOtherFiles() {
    QFETCH(QByteArray, start);
    // The size is passed along because the data contains zero bytes, which would cut a C string
    // short.
    QVERIFY(!PageBackupHeader::read({start.constData(), static_cast<std::size_t>(start.size())},
                                    PageBackupHeader::GuidForm::EightNumbers));
}

// The bytes of a level's header and the text the server that wrote it keeps
// in RDB$BACKUP_HISTORY.
void TestPageBackup::guidAsEachServerWritesIt_data() {
    QTest::addColumn<QString>("serverVersion");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // Eight 16-bit numbers, low byte first: 93 e8 gives E893, 3d 54 gives 543D, and the last pair,
    // bd 02, gives 02BD.
    QTest::newRow("3.0") << "LI-V3.0.11.33637"
                         << QByteArray::fromHex("93e83d5448306b4c8dbffd7491c5bd02")
                         << "{E893543D-3048-4C6B-BF8D-74FDC59102BD}";
    // One 32-bit and two 16-bit numbers, low byte first, then eight bytes as they stand: 12 68 5b
    // 58 gives 585B6812, 17 43 gives 4317, while 94 38 stays 9438.
    QTest::newRow("4.0") << "LI-V4.0.5.3140"
                         << QByteArray::fromHex("12685b581743fc479438159fc1ea56be")
                         << "{585B6812-4317-47FC-9438-159FC1EA56BE}";
    // The major version has to be read as a whole number: by its first digit, or compared as text,
    // 10 would come before 4 and get the older form.
    QTest::newRow("10.0, some day")
        << "LI-V10.0.0.1" << QByteArray::fromHex("12685b581743fc479438159fc1ea56be")
        << "{585B6812-4317-47FC-9438-159FC1EA56BE}";
    // Without a version the form falls back to that of 3.0.
    QTest::newRow("no version") << "" << QByteArray::fromHex("93e83d5448306b4c8dbffd7491c5bd02")
                                << "{E893543D-3048-4C6B-BF8D-74FDC59102BD}";
}

void TestPageBackup::guidAsEachServerWritesIt() {
    QFETCH(QString, serverVersion);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const auto form = PageBackupHeader::guidFormOf(serverVersion.toStdString());
    QCOMPARE(PageBackupHeader::guidText({bytes.constData(), 16}, form), text.toStdString());
}

QTEST_GUILESS_MAIN(TestPageBackup)
#include "tst_pagebackup.moc"
