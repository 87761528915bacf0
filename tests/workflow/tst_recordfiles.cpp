// The small records of the working folder, without a server: the notes of
// the safety copies and of the last restore read in the form a previous
// version wrote (name=value lines) as in the JSON of this one; the record of
// an operation as this version writes it is found; a record is never read
// half-written.
#include "workflow/safety/LastRestore.h"
#include "workflow/safety/SafetyCopy.h"
#include "workflow/safety/SafetyCopyList.h"
#include "workflow/workfolder/OperationRecord.h"
#include "workflow/workfolder/RecordFile.h"
#include "workflow/workfolder/WorkFile.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// The database the notes name; its path is not ASCII and holds a space.
const DatabasePlace place{
    .server = "db.example:3051", .site = "dbhost", .database = "/data/d é.fdb"};

bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString inCopies(const std::string& name) {
    return QString::fromStdString(SafetyCopy::folder() + "/" + name);
}

// A record whose text is long enough that a reader could come upon it
// partly written, were it written in place.
QJsonObject longRecord(const std::string& mark) {
    QJsonObject record;
    RecordFile::setText(record, "mark", mark);
    RecordFile::setTexts(record, "files",
                         std::vector<std::string>(3000, "/w/" + mark + "/a file of its own.gbk"));
    return record;
}

} // namespace

class TestRecordFiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void notesOfEitherForm_data();
    void notesOfEitherForm();
    void notesWrittenNowReadBack();
    void operationRecordAsWritten();
    void cutRecordIsNone();
    void neverReadHalfWritten();

private:
    QTemporaryDir dir;
};

void TestRecordFiles::initTestCase() {
    QVERIFY(dir.isValid());
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    WorkFile::ownFolder("replaced");
    QVERIFY(QFileInfo(inCopies("")).isDir());
}

void TestRecordFiles::notesOfEitherForm_data() {
    QTest::addColumn<QByteArray>("note");
    // As RecordFile wrote them before the notes were JSON: names in order,
    // values percent-encoded but for "/:|"; lines of no field are passed over.
    QTest::newRow("name=value lines of a previous version")
        << QByteArray("content=gbk:/b%20%C3%A9.gbk|1024|1738328700\n"
                      "database=/data/d%20%C3%A9.fdb\n"
                      "no field here\n"
                      "=nameless\n"
                      "server=db.example:3051\n"
                      "site=dbhost\n"
                      "state=7|12|3\n"
                      "when=2025-01-31T13:05:00Z\n");
    QTest::newRow("JSON") << QByteArray(R"({
    "content": "gbk:/b é.gbk|1024|1738328700",
    "database": "/data/d é.fdb",
    "server": "db.example:3051",
    "site": "dbhost",
    "state": "7|12|3",
    "when": "2025-01-31T13:05:00Z"
}
)");
}

// The same note, as a copy's record and as the last restore's, tells the
// same place and content in either form.
void TestRecordFiles::notesOfEitherForm() {
    QFETCH(QByteArray, note);
    const std::string key = place.fileKey();
    const std::string copyName = key + ".2025-01-31_130500-000.gbz";
    QVERIFY(writeFile(inCopies(copyName), "copy"));
    QVERIFY(writeFile(
        QString::fromStdString(SafetyCopyList::recordPath(SafetyCopy::folder() + "/" + copyName)),
        note));
    QVERIFY(writeFile(inCopies(key + ".last-restore"), note));

    const std::vector<SafetyCopyFile> copies = SafetyCopyList::in(SafetyCopy::folder());
    QCOMPARE(copies.size(), std::size_t(1));
    QVERIFY(copies.front().place);
    QCOMPARE(copies.front().place->server, place.server);
    QCOMPARE(copies.front().place->site, place.site);
    QCOMPARE(copies.front().place->database, place.database);
    QCOMPARE(copies.front().content, std::string("gbk:/b é.gbk|1024|1738328700"));
    QCOMPARE(SafetyCopyList::of(copies, place).size(), std::size_t(1));

    const std::optional<LastRestore::Record> last = LastRestore::read(key);
    QVERIFY(last);
    QVERIFY(last->place.sameAs(place));
    QCOMPARE(last->place.site, place.site);
    QCOMPARE(last->state, std::string("7|12|3"));
    QCOMPARE(last->content, std::string("gbk:/b é.gbk|1024|1738328700"));
    QCOMPARE(last->when, std::string("2025-01-31T13:05:00Z"));

    QVERIFY(QDir(inCopies("")).removeRecursively());
    WorkFile::ownFolder("replaced");
}

// What the program writes now is JSON, with the place under the names the
// notes have always had, and reads back.
void TestRecordFiles::notesWrittenNowReadBack() {
    QJsonObject note;
    RecordFile::writePlace(note, place);
    RecordFile::setText(note, "state", "1|2|3");
    RecordFile::setText(note, "content", "line\nbreak=and|bar");
    RecordFile::setText(note, "when", "2025-02-01T08:00:00Z");
    const std::string path = SafetyCopy::folder() + "/" + place.fileKey() + ".last-restore";
    RecordFile::write(path, note);

    const QByteArray bytes = readFile(QString::fromStdString(path));
    QVERIFY(bytes.startsWith('{'));
    const QJsonObject json = QJsonDocument::fromJson(bytes).object();
    QCOMPARE(json.value(QLatin1String("database")).toString(), QStringLiteral("/data/d é.fdb"));
    QCOMPARE(json.value(QLatin1String("site")).toString(), QStringLiteral("dbhost"));
    QCOMPARE(json.value(QLatin1String("server")).toString(), QStringLiteral("db.example:3051"));

    const std::optional<LastRestore::Record> last = LastRestore::read(place.fileKey());
    QVERIFY(last);
    QCOMPARE(last->place.database, place.database);
    QCOMPARE(last->content, std::string("line\nbreak=and|bar"));
    QVERIFY(QFile::remove(QString::fromStdString(path)));
}

// An operation record as this version writes it, left by a killed run, is
// found by the next with all it says; one of another format is none.
void TestRecordFiles::operationRecordAsWritten() {
    const QString path = QString::fromStdString(OperationRecord::path());
    QVERIFY(writeFile(path, R"({
    "database": "/data/d é.fdb",
    "databases": [
        "/w/_verification.fdb"
    ],
    "files": [
        "/w/_temp.gbk",
        "/w/_safety.gbk"
    ],
    "format": "saverestore operation 1",
    "operation": "restore",
    "pid": 4321,
    "replacing": true,
    "safetyCopy": "/w/replaced/d.gbz",
    "scratchFolders": [
        "/w",
        "/w/replaced"
    ],
    "server": "localhost"
}
)"));
    const OperationRecord::Contents expected{.operation = "restore",
                                             .server = "localhost",
                                             .database = "/data/d é.fdb",
                                             .pid = 4321,
                                             .replacing = true,
                                             .safetyCopy = "/w/replaced/d.gbz",
                                             .files = {"/w/_temp.gbk", "/w/_safety.gbk"},
                                             .scratchFolders = {"/w", "/w/replaced"},
                                             .databases = {"/w/_verification.fdb"}};
    QCOMPARE(OperationRecord::find(), std::optional(expected));

    QVERIFY(writeFile(path, R"({"format": "another program 1", "operation": "restore"})"));
    QVERIFY(!OperationRecord::find());
    OperationRecord::remove();
}

// A record cut anywhere before its end reads as none, never as the fields
// it got to.
void TestRecordFiles::cutRecordIsNone() {
    QJsonObject record;
    RecordFile::writePlace(record, place);
    RecordFile::setText(record, "content", "gbk:/b.gbk|1|2");
    const std::string whole = (dir.path() + QStringLiteral("/whole.record")).toStdString();
    RecordFile::write(whole, record);
    QCOMPARE(RecordFile::read(whole), record);

    const QByteArray bytes = readFile(QString::fromStdString(whole));
    const QString cut = dir.filePath(QStringLiteral("cut.record"));
    for (qsizetype size = 1; size < bytes.lastIndexOf('}'); ++size) {
        QVERIFY(writeFile(cut, bytes.first(size)));
        QVERIFY2(RecordFile::read(cut.toStdString()).isEmpty(), bytes.first(size).constData());
    }
}

// While a record is rewritten again and again, a reader finds each time one
// of the records whole; nothing but the record stays in its folder.
void TestRecordFiles::neverReadHalfWritten() {
    const QString folder = dir.filePath(QStringLiteral("rewritten"));
    QVERIFY(QDir().mkpath(folder));
    const std::string path = (folder + QStringLiteral("/_operation.json")).toStdString();
    const QJsonObject first = longRecord("first");
    const QJsonObject second = longRecord("second");
    QVERIFY(QJsonDocument(first).toJson().size() > 64 * 1024);
    const std::size_t largest = 1024 * 1024;
    RecordFile::write(path, first);

    std::atomic<bool> writing = true;
    std::thread writer([&] {
        for (int i = 0; i < 60; ++i)
            RecordFile::write(path, i % 2 == 0 ? second : first);
        writing = false;
    });
    int reads = 0;
    int partial = 0;
    while (writing || reads == 0) {
        const QJsonObject read = RecordFile::read(path, largest);
        if (read != first && read != second)
            ++partial;
        ++reads;
    }
    writer.join();
    QCOMPARE(partial, 0);
    QVERIFY(reads > 1);
    QCOMPARE(RecordFile::read(path, largest), first);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
             QStringList(QStringLiteral("_operation.json")));
}

QTEST_MAIN(TestRecordFiles)
#include "tst_recordfiles.moc"
