#include "BackupFiles.h"
#include "BackupTestFiles.h"
#include "Exception.h"

#include <QtTest>

using namespace BackupTestFiles;

namespace {

// The message of the Exception that `call` throws; empty when none is thrown.
template <typename Call> std::string failureOf(Call call) {
    try {
        call();
    } catch (const Exception& error) {
        return error.what();
    }
    return {};
}

} // namespace

class TestBackupFiles : public QObject {
    Q_OBJECT
private slots:
    void roundTripThroughNewFolders();
    void zipFailureMessage_data();
    void zipFailureMessage();
    void unzipFailureMessage();

private:
    QTemporaryDir dir;
};

void TestBackupFiles::roundTripThroughNewFolders() {
    const std::string source = dir.filePath("base.gbk").toStdString();
    const std::string packed = dir.filePath("base.gbz").toStdString();
    const QString restored = dir.filePath("un/deux/trois/_temp.gbk");
    write(QString::fromStdString(source), mixedData(100000));

    ZipBackupFile(source, packed);
    UnzipBackupFile(packed, restored.toStdString());

    QVERIFY(read(restored) == mixedData(100000));
}

void TestBackupFiles::zipFailureMessage_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("dest");
    QTest::newRow("missing source") << "absent.gbk"
                                    << "sortie.gbz";
    QTest::newRow("missing destination folder") << "present.gbk"
                                                << "nouveau/sortie.gbz";
}

void TestBackupFiles::zipFailureMessage() {
    QFETCH(QString, source);
    QFETCH(QString, dest);
    const QString folder = dir.filePath("zip");
    QVERIFY(QDir().mkpath(folder));
    write(folder + "/present.gbk", "contents");
    const std::string from = (folder + "/" + source).toStdString();
    const std::string to = (folder + "/" + dest).toStdString();

    QCOMPARE(failureOf([&] { ZipBackupFile(from, to); }),
             "Impossible de zipper le fichier " + from + " en " + to);
    // Zip creates no folder.
    QCOMPARE(entries(folder), QStringList{"present.gbk"});
}

void TestBackupFiles::unzipFailureMessage() {
    const QString folder = dir.filePath("échec");
    QVERIFY(QDir().mkpath(folder));
    write(folder + "/abîmé.gbz", "not a compressed backup");
    const std::string from = (folder + "/abîmé.gbz").toStdString();
    const std::string to = (folder + "/a/b/_temp.gbk").toStdString();

    QCOMPARE(failureOf([&] { UnzipBackupFile(from, to); }),
             "Impossible de dézipper le fichier " + from + " en " + to);
    // The folder is made before UnZip runs, whatever UnZip then says.
    QVERIFY(QFileInfo(folder + "/a/b").isDir());
    QCOMPARE(entries(folder + "/a/b"), QStringList{});
}

QTEST_GUILESS_MAIN(TestBackupFiles)
#include "tst_backupfiles.moc"
