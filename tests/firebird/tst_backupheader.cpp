// The page size read from the start of a backup: from files the server's
// gbak wrote, and from files that are not such backups.
#include "ServerFixture.h"
#include "TestFiles.h"
#include "firebird/BackupHeader.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace TestFiles;

namespace {

// gbak's first records, made by hand, with `pageSize` as the page size.
QByteArray handMadeHeader(quint32 pageSize) {
    // The lengths are given explicitly because the first record begins with a zero byte: read as a
    // C string, the literal would give an empty array.
    QByteArray bytes("\x00\x02\x04\x0a\x00\x00\x00\x00", 8); // rec_burp, format 10, att_end
    bytes += QByteArray("\x0e\x05\x04", 3);                  // rec_physical_db, att_page_size
    // Low byte first: 16384 (0x4000) becomes 00 40 00 00, and 5000 (0x1388) becomes 88 13 00 00.
    // With the zero after it the header is 16 bytes long.
    for (int shift = 0; shift < 32; shift += 8)
        bytes += char((pageSize >> shift) & 0xFF);
    bytes += '\0';
    return bytes;
}

} // namespace

// Feeds BackupHeader both whole files, by path, and cut prefixes, in memory. Qt Test runs
// initTestCase before the _data functions, so these can take their rows from the backups made
// there.
class TestBackupHeader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pageSizeOfFile_data();
    void pageSizeOfFile();
    void cutBackupNeverGivesAnotherSize_data();
    void cutBackupNeverGivesAnotherSize();

private:
    QByteArray serverBackup(int pageSize, const QString& databaseName);

    // Holds the one file that pageSizeOfFile rewrites for its rows; deleted with the test object.
    QTemporaryDir scratch;
    // Set in initTestCase before the first serverBackup call, which builds its paths from it.
    QString folder;
    // Whole backup files by label; the _data functions look them up by the same labels.
    QMap<QString, QByteArray> backups;
};

void TestBackupHeader::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    QVERIFY(scratch.isValid());
    folder = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("backupheader-files"));
    QVERIFY(freshSharedFolder(folder));
    backups[QStringLiteral("4K")] = serverBackup(4096, QStringLiteral("p4k.fdb"));
    backups[QStringLiteral("8K")] = serverBackup(8192, QStringLiteral("p8k.fdb"));
    backups[QStringLiteral("16K")] = serverBackup(16384, QStringLiteral("p16k.fdb"));
    // gbak writes the database's path twice before the page size.
    backups[QStringLiteral("16K long path")] =
        serverBackup(16384, QString(200, QLatin1Char('x')) + QStringLiteral(".fdb"));
    if (ServerFixture::firebirdLine() == 4)
        backups[QStringLiteral("32K")] = serverBackup(32768, QStringLiteral("p32k.fdb"));
}

// Has the server create a small database with the asked page size, runs gbak on it and returns the
// bytes of the backup file.
QByteArray TestBackupHeader::serverBackup(int pageSize, const QString& databaseName) {
    const QString database = QDir(folder).filePath(databaseName);
    ServerFixture::isql(
        QString(), QStringLiteral("CREATE DATABASE '%1' PAGE_SIZE %2 DEFAULT CHARACTER SET UTF8;\n"
                                  "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY);\n"
                                  "INSERT INTO T VALUES (1);\nCOMMIT;\n")
                       .arg(ServerFixture::server() + QLatin1Char(':') + database)
                       .arg(pageSize));
    const QString backup = database + QStringLiteral(".gbk");
    ServerFixture::gbakBackup(database, backup);
    return contentOf(backup);
}

void TestBackupHeader::pageSizeOfFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("expected"); // 0: no page size

    QTest::newRow("4 KiB pages, from the server") << backups["4K"] << true << 4096;
    QTest::newRow("8 KiB pages, from the server") << backups["8K"] << true << 8192;
    QTest::newRow("16 KiB pages, from the server") << backups["16K"] << true << 16384;
    QTest::newRow("32 KiB pages, from the server") << backups["32K"] << true << 32768;
    QTest::newRow("16 KiB pages, database file name of 204 bytes")
        << backups["16K long path"] << true << 16384;
    // The cut comes before the page size, so a genuine beginning alone must not produce a number.
    QTest::newRow("backup cut to its first 64 bytes") << backups["16K"].left(64) << true << 0;
    QTest::newRow("text") << QByteArray("Ceci n'est pas une sauvegarde.\n").repeated(300) << true
                          << 0;
    QByteArray noise(16384, '\0');
    // A fixed seed gives the same noise on each run, so a failure can be repeated. fillRange
    // counts 32-bit values, hence 16384 / 4 = 4096.
    QRandomGenerator seeded(20240611);
    seeded.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    QTest::newRow("random bytes") << noise << true << 0;
    // An empty file and a missing one differ by the exists column, not by their content.
    QTest::newRow("empty file") << QByteArray("") << true << 0;
    QTest::newRow("missing file") << QByteArray() << false << 0;
    QTest::newRow("made by hand, 16 KiB") << handMadeHeader(16384) << true << 16384;
    QTest::newRow("made by hand, 5000 is no page size") << handMadeHeader(5000) << true << 0;
    // 131072 is a power of two, unlike 5000, so this row tests the upper limit.
    QTest::newRow("made by hand, 128 KiB is too large") << handMadeHeader(131072) << true << 0;
}

void TestBackupHeader::pageSizeOfFile() {
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QFETCH(int, expected);
    if (expected == 32768 && ServerFixture::firebirdLine() == 3)
        QSKIP("Firebird 3.0's pages are 16 KiB at most; 4.0 brings pages of 32 KiB");
    const QString path = scratch.filePath(QStringLiteral("backup.gbk"));
    // The rows share this path; a file left by an earlier row would spoil the missing file case.
    QFile::remove(path);
    if (exists)
        QVERIFY(writeFile(path, content));

    const std::optional<std::uint32_t> pageSize = BackupHeader::pageSize(path.toStdString());
    // Presence is compared first, with 0 standing for no page size, so that a missing value is
    // never dereferenced.
    QCOMPARE(pageSize.has_value(), expected != 0);
    if (pageSize)
        QCOMPARE(int(*pageSize), expected);
}

void TestBackupHeader::cutBackupNeverGivesAnotherSize_data() {
    QTest::addColumn<QString>("backup");
    QTest::addColumn<int>("pageSize");
    QTest::newRow("8 KiB") << "8K" << 8192;
    QTest::newRow("16 KiB, long path") << "16K long path" << 16384;
}

// Wherever a backup is cut, its start gives either nothing or the right size,
// and once the first records are whole, the right size.
void TestBackupHeader::cutBackupNeverGivesAnotherSize() {
    QFETCH(QString, backup);
    QFETCH(int, pageSize);
    const std::string whole = backups[backup].toStdString();
    qsizetype firstKnown = -1;
    // The bound is inclusive, so a backup shorter than 2048 bytes is also tried whole.
    for (size_t length = 0; length <= std::min<size_t>(whole.size(), 2048); ++length) {
        const auto found = BackupHeader::pageSizeIn(std::string_view(whole).substr(0, length));
        if (firstKnown < 0 && found)
            firstKnown = qsizetype(length);
        // Once a prefix has given a size, longer ones must give it too: an answer that vanishes
        // again fails here.
        QCOMPARE(found.has_value(), firstKnown >= 0);
        if (found)
            QCOMPARE(int(*found), pageSize);
    }
    // Fails if no prefix gave a size (-1) or if the empty one did (0).
    QVERIFY(firstKnown > 0);
}

QTEST_GUILESS_MAIN(TestBackupHeader)
#include "tst_backupheader.moc"
