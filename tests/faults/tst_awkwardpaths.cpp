// Paths with blanks, accents and quotes, paths longer than 255 bytes, file
// names at and past the file system's 255-byte limit, and targets that are
// folders: for the database, the backup target and the working folder.
#include "FaultSupport.h"
#include "ServerFixture.h"
#include "app/SaveRestoreU.h"
#include "ui_SaveRestoreU.h"
#include "utils/FonctionsUtiles.h"

#include <QtTest>

#include <system_error>

using namespace FaultSupport;

namespace {

// Holds blanks, both kinds of quote and non-ASCII letters but no slash, so it can be put into any
// folder or file name without adding a folder level.
const QString Awkward = QStringLiteral("d'été \"n°1\" à l'œil");

// Two folder levels of 120 bytes each: every path below is over 255 bytes.
const QString LongFolders = QString(120, QLatin1Char('a')) + QLatin1Char('/') +
                            QString(60, QChar(0x00E9)); // 60 × "é", 120 bytes

// A file name of exactly `bytes` bytes, accented, ending in `extension`.
QString nameOfBytes(int bytes, const QString& extension) {
    // An é takes two bytes in UTF-8, so half as many of them are needed, and an x makes up an odd
    // byte. For 255 bytes and ".gbz", 251 bytes are left: 125 é (250 bytes), one x and the 4 bytes
    // of the extension. `bytes` must not be less than the size of the extension.
    const int left = bytes - int(extension.toUtf8().size());
    return QString(left / 2, QChar(0x00E9)) + QString(left % 2, QLatin1Char('x')) + extension;
}

// isql, which the checks of the databases use, cannot connect to a path with
// a single quote, nor to one over 255 bytes: the databases get such a name
// only once created, and are reached through a short link `alias` as well.
QString linkedAs(const QString& path, const QString& alias) {
    // QFile::link() does not replace an existing file, and the rows use the same aliases again, so
    // the link of the row before has to go first. Removing a link leaves the database it points to
    // alone.
    QFile::remove(alias);
    QFile::link(path, alias);
    return alias;
}

// Makes `folder` and every folder on the way writable by the server account.
bool makeServerFolder(const QString& root, const QString& relative) {
    // The permissions are set level by level, since mkpath() would leave the folders in between
    // with the default ones and the server could be stopped on the way. For a name without a
    // folder QFileInfo::path() gives ".", and the loop then only sets the permissions of `root`
    // again.
    QString folder = root;
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        folder = QDir(folder).filePath(part);
        if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, Everyone))
            return false;
    }
    return true;
}

} // namespace

// The tests share `base`, made once by initTestCase(), and `plainSource`, a database on a short
// path which they back up or copy but must not change. Each test chooses its data home before it
// asks for the path of the working file or opens a window.
class TestAwkwardPaths : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void backupThenRestore_data();
    void backupThenRestore();
    void refusedTargets_data();
    void refusedTargets();
    void longDatabasePath();
    void databaseNameTooLong();

private:
    QString base;
    QString plainSource;
};

void TestAwkwardPaths::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    base = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("faults-paths"));
    QVERIFY(freshSharedFolder(base));
    plainSource = QDir(base).filePath(QStringLiteral("source.fdb"));
    ServerFixture::createDatabase(plainSource, 300);
}

void TestAwkwardPaths::backupThenRestore_data() {
    // Folders and names below `base`; the working folder is the data home's.
    QTest::addColumn<QString>("dataHome");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("database");

    for (const QString& extension : {QStringLiteral(".gbz"), QStringLiteral(".gbk")}) {
        // "gbz" or "gbk", without the dot. It begins the target's folder, so each row writes into
        // a folder of its own: backupThenRestore() expects to find the target alone there.
        const QString kind = extension.mid(1);
        const QByteArray tag = " (" + kind.toLatin1() + ")";
        // Only these rows name a source of their own; an empty source stands for `plainSource`.
        QTest::newRow("blanks, accents and quotes" + tag)
            << "home " + Awkward << "source " + Awkward + ".fdb"
            << kind + " " + Awkward + "/sauvegarde " + Awkward + extension
            << "restaurée " + Awkward + ".fdb";
        // The source database keeps a short path: see longDatabasePath().
        QTest::newRow("paths over 255 bytes" + tag)
            << "home/" + LongFolders << "" << kind + "/" + LongFolders + "/sauvegarde" + extension
            << "restaurée/" + LongFolders + "/base.fdb";
        // Exactly at the limit, for the backup and for the restored database. One byte more is the
        // business of refusedTargets() and databaseNameTooLong().
        QTest::newRow("file names of 255 bytes" + tag)
            << "home-255"
            << "" << kind + "-255/" + nameOfBytes(255, extension)
            << nameOfBytes(255, QStringLiteral(".fdb"));
    }
}

void TestAwkwardPaths::backupThenRestore() {
    QFETCH(QString, dataHome);
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, database);

    const QString workFolder =
        ServerFixture::useServerWritableDataHome(QStringLiteral("faults-paths/") + dataHome);
    // Asked for after the data home has changed, as the answer depends on it. The comparison below
    // proves that the window will work in the folder under test; otherwise the last check, that no
    // working file is left, could look in the wrong place.
    const QString workPath = QString::fromStdString(GetWorkFilePath("_temp.gbk", "", true));
    QCOMPARE(workPath, workFolder + QStringLiteral("/_temp.gbk"));
    QString sourcePath = plainSource;
    if (!source.isEmpty()) {
        sourcePath = QDir(base).filePath(source);
        QVERIFY(makeServerFolder(base, QFileInfo(source).path()));
        // Created under a short plain name in the same folder, then renamed, because isql could
        // not connect to the final name.
        const QString created = QFileInfo(sourcePath).absolutePath() + QStringLiteral("/new.fdb");
        ServerFixture::createDatabase(created, 300);
        // The .gbz and .gbk rows name the same source, and QFile::rename() refuses to replace a
        // file, so the second row would fail here without this.
        QFile::remove(sourcePath);
        QVERIFY(QFile::rename(created, sourcePath));
    }
    const QString targetPath = QDir(base).filePath(target);
    // Zip writes into an existing folder only.
    QVERIFY(makeServerFolder(base, QFileInfo(target).path()));
    const QString databasePath = QDir(base).filePath(database);
    QVERIFY(makeServerFolder(base, QFileInfo(database).path()));
    // The database restored by the .gbz row has the same name in the .gbk row. With it gone, the
    // digests compared at the end can only come from this row's restore.
    QFile::remove(databasePath);
    // Counted in UTF-8 bytes, the unit of the limits: QString::size() would count each é once
    // instead of twice.
    qInfo("longest path: %d bytes",
          int(std::max({workPath.toUtf8().size(), sourcePath.toUtf8().size(),
                        targetPath.toUtf8().size(), databasePath.toUtf8().size()})));

    TFormSaveRestore window;
    prepare(window, sourcePath);
    window.ui()->FilenameEditSave->setText(targetPath);
    const Answer saved = click(window, window.ui()->ButtonSave);
    QVERIFY2(saved.failure.isEmpty(), qPrintable(saved.failure));
    QCOMPARE(saved.text, QStringLiteral("sauvegarde terminée"));
    // The target must be alone in its folder: a temporary file left beside it fails the test too.
    QCOMPARE(entries(QFileInfo(targetPath).path()), QStringList{QFileInfo(targetPath).fileName()});

    window.ui()->EditBaseName->setText(databasePath);
    // The restore reads the very file the backup has just written, so the digests below cover the
    // whole round trip.
    window.ui()->FilenameEditRestore->setText(targetPath);
    const Answer restored = click(window, window.ui()->ButtonRestore);
    QVERIFY2(restored.failure.isEmpty(), qPrintable(restored.failure));
    QCOMPARE(restored.text, QStringLiteral("restauration terminée"));
    // A .gbz is unzipped into the working file, a .gbk copied there. The whole log is compared, so
    // a line too many fails as well as a missing one.
    const QString verb = target.endsWith(QLatin1String(".gbz")) ? QStringLiteral(" dézippé vers : ")
                                                                : QStringLiteral(" copié vers : ");
    QCOMPARE(logLines(window), (QStringList{"Fichier " + targetPath + verb + workPath,
                                            "Fichier restauré vers " + databasePath}));
    const QString sourceDigest = ServerFixture::clientsDigest(
        linkedAs(sourcePath, base + QStringLiteral("/source-link.fdb")));
    QCOMPARE(ServerFixture::clientsDigest(
                 linkedAs(databasePath, base + QStringLiteral("/restored-link.fdb"))),
             sourceDigest);
    QVERIFY(!QFileInfo::exists(workPath));
}

void TestAwkwardPaths::refusedTargets_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("isFolder");
    for (const QString& extension : {QStringLiteral(".gbz"), QStringLiteral(".gbk")}) {
        const QByteArray kind = extension == QLatin1String(".gbz") ? " (gbz)" : " (gbk)";
        // With 4 bytes of extension, 252 are left: 126 é and no x, one byte past the longest name
        // allowed.
        QTest::newRow("file name of 256 bytes" + kind) << nameOfBytes(256, extension) << false;
        // The folder's name ends in the extension too, so that the window takes it for a
        // compressed or a plain target like any file name.
        QTest::newRow("a folder" + kind) << "dossier " + Awkward + extension << true;
    }
}

void TestAwkwardPaths::refusedTargets() {
    QFETCH(QString, target);
    QFETCH(bool, isFolder);
    ServerFixture::useServerWritableDataHome(QStringLiteral("faults-paths/home-refused"));
    const QString workPath = QString::fromStdString(GetWorkFilePath("_temp.gbk", "", true));
    const QString folder = QDir(base).filePath(QStringLiteral("refused"));
    // Emptied for each row, so that `before` lists only what this row puts there.
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const QString targetPath = QDir(folder).filePath(target);
    if (isFolder) {
        QVERIFY(QDir().mkpath(targetPath));
        // A file inside shows, at the end, that the refused backup neither emptied nor replaced
        // the folder.
        QVERIFY(writeFile(QDir(targetPath).filePath(QStringLiteral("inside.txt")), "kept"));
    }
    // Empty for the name of 256 bytes, which cannot be created; the folder's name alone for the
    // other rows.
    const QStringList before = entries(folder);

    TFormSaveRestore window;
    prepare(window, plainSource);
    window.ui()->FilenameEditSave->setText(targetPath);
    const Answer answer = click(window, window.ui()->ButtonSave);
    QVERIFY2(answer.failure.isEmpty(), qPrintable(answer.failure));
    QCOMPARE(answer.window, QStringLiteral("TShowMessageForm"));
    // No rename replaces a folder, nor makes a name of over 255 bytes.
    const QString reason = QString::fromStdString(
        std::make_error_code(isFolder ? std::errc::is_a_directory : std::errc::filename_too_long)
            .message());
    // The backup has reached the working file and fails at the last step, zipping or copying it to
    // the target. The reason is taken from the standard library's own message rather than written
    // out here.
    QCOMPARE(answer.text,
             (target.endsWith(QLatin1String(".gbz"))
                  ? "Impossible de zipper le fichier " + workPath + " en " + targetPath
                  : "Impossible de copier le fichier " + workPath + " vers " + targetPath) +
                 ": " + reason);
    QVERIFY(isIdle(window));
    QCOMPARE(entries(folder), before);
    if (isFolder)
        QCOMPARE(entries(targetPath), QStringList{"inside.txt"});
    QVERIFY(!QFileInfo::exists(workPath));
}

// The server cuts a database path of over 255 bytes in the backup it writes,
// which then cannot be restored; it warns among the output lines only.
void TestAwkwardPaths::longDatabasePath() {
    ServerFixture::useServerWritableDataHome(QStringLiteral("faults-paths/home-refused"));
    const QString workPath = QString::fromStdString(GetWorkFilePath("_temp.gbk", "", true));
    QVERIFY(makeServerFolder(base, QStringLiteral("source/") + LongFolders));
    // LongFolders is 120 + 1 + 120 = 241 bytes; with "source/" (7) and "/source.fdb" (11) that
    // makes 259, over 255 even before `base` is added.
    const QString database = QDir(base).filePath(QStringLiteral("source/") + LongFolders +
                                                 QStringLiteral("/source.fdb"));
    QVERIFY(database.toUtf8().size() > 255);
    // QFile::copy() does not overwrite an existing file.
    QFile::remove(database);
    QVERIFY(QFile::copy(plainSource, database));
    // The copy belongs to the account running the test, so the server's account needs the wider
    // permissions. The execute bits, which let an account enter a folder, are of no use on a
    // database file.
    QVERIFY(QFile::setPermissions(database, Everyone & ~QFileDevice::ExeOther &
                                                ~QFileDevice::ExeGroup & ~QFileDevice::ExeOwner));
    const QString target = QDir(base).filePath(QStringLiteral("long-source.gbz"));
    // The target has a short path and already holds a file: only the database's path can cause the
    // refusal, and the earlier backup must survive it.
    QVERIFY(writeFile(target, "an earlier backup"));

    TFormSaveRestore window;
    prepare(window, database);
    window.ui()->FilenameEditSave->setText(target);
    const Answer answer = click(window, window.ui()->ButtonSave);
    QVERIFY2(answer.failure.isEmpty(), qPrintable(answer.failure));
    QCOMPARE(answer.window, QStringLiteral("TShowMessageForm"));
    QCOMPARE(answer.text, "La sauvegarde de " + database +
                              " ne pourrait pas être restaurée : le chemin de la base dépasse 255 "
                              "octets et le serveur l'a tronqué");
    QVERIFY(isIdle(window));
    QCOMPARE(contentOf(target), QByteArray("an earlier backup"));
    QVERIFY(!QFileInfo::exists(workPath));
    QVERIFY(logLines(window).isEmpty());
}

// The server is handed a database path whose file name is over the limit.
void TestAwkwardPaths::databaseNameTooLong() {
    ServerFixture::useServerWritableDataHome(QStringLiteral("faults-paths/home-refused"));
    // The database is never created, since no file can bear this name; the error has to come from
    // the server when it tries to open it.
    const QString database = QDir(base).filePath(nameOfBytes(256, QStringLiteral(".fdb")));
    TFormSaveRestore window;
    prepare(window, database);
    window.ui()->FilenameEditSave->setText(QDir(base).filePath(QStringLiteral("jamais.gbz")));
    const Answer answer = click(window, window.ui()->ButtonSave);
    QVERIFY2(answer.failure.isEmpty(), qPrintable(answer.failure));
    qInfo("backup of %s: %s", qPrintable(database), qPrintable(answer.text));
    QCOMPARE(answer.window, QStringLiteral("TShowMessageForm"));
    // Only the beginning is compared; the rest of the server's text goes to the test's output
    // through the qInfo() above.
    QVERIFY2(
        answer.text.startsWith("I/O error during \"open\" operation for file \"" + database + "\""),
        qPrintable(answer.text));
    QVERIFY(!QFileInfo::exists(QDir(base).filePath(QStringLiteral("jamais.gbz"))));
}

// The .moc file included below holds the meta-object code of the class; it is needed because
// Q_OBJECT stands in a .cpp file rather than a header.
QTEST_MAIN(TestAwkwardPaths)
#include "tst_awkwardpaths.moc"
