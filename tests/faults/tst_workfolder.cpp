// A working folder that the server account cannot enter: the backup and the
// restore go over the service connection instead. The README's way of
// opening the folder to the server, applied word for word, and the folder
// scripts/run.sh makes. A folder that another user may change is refused.
#include "FaultSupport.h"
#include "ServerFixture.h"
#include "app/SaveRestoreU.h"
#include "ui_SaveRestoreU.h"
#include "utils/FonctionsUtiles.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QtTest>

#include <unistd.h>

using namespace FaultSupport;

namespace {

const QFileDevice::Permissions OwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

QString exeName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

} // namespace

class TestWorkFolder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void serverRightsOnWorkFolder_data();
    void serverRightsOnWorkFolder();
    void readmeRecipe_data();
    void readmeRecipe();
    void staleWorkingFile();
    void folderWithoutPipe_data();
    void folderWithoutPipe();
    void forgedCopyRefusedByUndo();

private:
    // A home folder closed to others, as a user's usually is, with the data
    // folder inside it; sets XDG_DATA_HOME. Returns the working folder.
    QString closedHome();
    // The commands of the README's section on the working folder, run on
    // the home folder made by closedHome().
    void applyReadme();
    Answer backup(const QString& target);
    Answer restore(const QString& source);

    QString root;
    QString sourceDb;
    QString goodGbz;
    QString sourceDigest;
    // The log of the last window that ran.
    QString lastLog;
};

void TestWorkFolder::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    root = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("faults-workfolder"));
    sourceDb = ServerFixture::freshPath(QStringLiteral("faults_workfolder.fdb"));
    ServerFixture::createDatabase(sourceDb, 300);
    sourceDigest = ServerFixture::clientsDigest(sourceDb);
    const QString files =
        QDir(ServerFixture::dataDir()).filePath(QStringLiteral("faults-wf-files"));
    QVERIFY(freshSharedFolder(files));
    const QString gbk = QDir(files).filePath(QStringLiteral("source.gbk"));
    ServerFixture::gbakBackup(sourceDb, gbk);
    goodGbz = QDir(files).filePath(QStringLiteral("source.gbz"));
    QCOMPARE(run(QStringLiteral("zstd"), {"-q", "-f", gbk, "-o", goodGbz}), 0);
}

void TestWorkFolder::init() {
    QVERIFY(freshSharedFolder(root));
}

QString TestWorkFolder::closedHome() {
    const QString home = QDir(root).filePath(QStringLiteral("home"));
    const QString dataHome = home + QStringLiteral("/.local/share");
    QDir().mkpath(dataHome);
    QFile::setPermissions(home, OwnerOnly);
    qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    return QString::fromStdString(GetWorkFilePath("", "", false));
}

void TestWorkFolder::applyReadme() {
    const QString home = QDir(root).filePath(QStringLiteral("home"));
    const QString work = home + QStringLiteral("/.local/share/") + exeName();
    const QString user = QString::fromLocal8Bit(qgetenv("USER"));
    QCOMPARE(run(QStringLiteral("mkdir"), {"-p", "-m", "0700", work}), 0);
    QCOMPARE(run(QStringLiteral("setfacl"),
                 {"-m", "u:firebird:x", home, home + "/.local", home + "/.local/share"}),
             0);
    QCOMPARE(
        run(QStringLiteral("setfacl"), {"-m", "u:firebird:rwx", "-m", "d:u:firebird:rwx", "-m",
                                        "d:u:" + (user.isEmpty() ? "root" : user) + ":rwx", work}),
        0);
}

Answer TestWorkFolder::backup(const QString& target) {
    TFormSaveRestore window;
    prepare(window, sourceDb);
    window.ui()->FilenameEditSave->setText(target);
    const Answer answer = click(window, window.ui()->ButtonSave);
    lastLog = window.ui()->MemoLog->toPlainText();
    qInfo("%s, backup | %s: %s", QTest::currentDataTag(), qPrintable(answer.window),
          qPrintable(answer.text));
    return answer;
}

Answer TestWorkFolder::restore(const QString& source) {
    const QString database = ServerFixture::freshPath(QStringLiteral("faults_workfolder_r.fdb"));
    TFormSaveRestore window;
    prepare(window, database);
    window.ui()->FilenameEditRestore->setText(source);
    const Answer answer = click(window, window.ui()->ButtonRestore);
    lastLog = window.ui()->MemoLog->toPlainText();
    qInfo("%s, restore | %s: %s", QTest::currentDataTag(), qPrintable(answer.window),
          qPrintable(answer.text));
    if (answer.text == QStringLiteral("restauration terminée") &&
        ServerFixture::clientsDigest(database) != sourceDigest)
        return {answer.window, QStringLiteral("the restored rows differ"), false, {}};
    return answer;
}

void TestWorkFolder::serverRightsOnWorkFolder_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("streamed");
    // The server cannot see the working folder: the file travels over the
    // service connection.
    QTest::newRow("home folder closed to others") << "closed home" << true;
    // The program makes its working folder closed to every other account,
    // the server's too, even in a data folder open to all.
    QTest::newRow("data folder open to all, working folder made by the program")
        << "open data folder" << true;
    // What scripts/run.sh makes when the home folder is closed: a folder
    // that lets in the user and the server alone.
    QTest::newRow("folder of scripts/run.sh") << "run.sh folder" << false;
}

void TestWorkFolder::serverRightsOnWorkFolder() {
    QFETCH(QString, folder);
    QFETCH(bool, streamed);
    if (folder == QLatin1String("closed home")) {
        closedHome();
    } else if (folder == QLatin1String("open data folder")) {
        const QString dataHome = QDir(root).filePath(QStringLiteral("open"));
        QVERIFY(QDir().mkpath(dataHome));
        QVERIFY(QFile::setPermissions(dataHome, Everyone));
        qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    } else {
        const QString dataHome = QDir(root).filePath(QStringLiteral("run-sh"));
        QCOMPARE(run(sourceDir() + QStringLiteral("/scripts/server-work-folder.sh"),
                     {dataHome, QFileInfo(exeName()).baseName()}),
                 0);
        qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    }
    const QString workFolder = QString::fromStdString(GetWorkFilePath("", "", true));
    const QString streamedLine = QStringLiteral(" ne voit pas le dossier ");
    const QString target = QDir(root).filePath(QStringLiteral("base.gbz"));

    const Answer saved = backup(target);
    QVERIFY2(saved.failure.isEmpty(), qPrintable(saved.failure));
    QCOMPARE(saved.text, QStringLiteral("sauvegarde terminée"));
    QCOMPARE(lastLog.contains(streamedLine), streamed);
    QCOMPARE(lastLog.contains(QStringLiteral("Fichier sauvegardé vers ")), !streamed);

    const Answer restored = restore(target);
    QVERIFY2(restored.failure.isEmpty(), qPrintable(restored.failure));
    QCOMPARE(restored.text, QStringLiteral("restauration terminée"));
    QCOMPARE(lastLog.contains(streamedLine), streamed);
    // Nothing left in the working folder but the sizes it remembers.
    QCOMPARE(QDir(workFolder).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("backup-sizes.txt")});
}

void TestWorkFolder::readmeRecipe_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QFileDevice::Permissions>("backupRights");
    const auto shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther;
    const auto privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QTest::newRow("compressed backup") << "base.gbz" << shared;
    QTest::newRow("plain backup") << "base.gbk" << shared;
    QTest::newRow("compressed backup readable by its owner only") << "base.gbz" << privateFile;
    QTest::newRow("plain backup readable by its owner only") << "base.gbk" << privateFile;
}

// The backup, then the restore of what it wrote, in the working folder the
// README opens to the server.
void TestWorkFolder::readmeRecipe() {
    QFETCH(QString, target);
    QFETCH(QFileDevice::Permissions, backupRights);
    const QString workFolder = closedHome();
    QVERIFY(!QFileInfo::exists(workFolder));
    applyReadme();
    const QString targetPath = QDir(root).filePath(target);

    const Answer saved = backup(targetPath);
    QVERIFY2(saved.failure.isEmpty(), qPrintable(saved.failure));
    QCOMPARE(saved.text, QStringLiteral("sauvegarde terminée"));
    QVERIFY(QFile::setPermissions(targetPath, backupRights));

    const Answer restored = restore(targetPath);
    QVERIFY2(restored.failure.isEmpty(), qPrintable(restored.failure));
    QCOMPARE(restored.text, QStringLiteral("restauration terminée"));
}

// A working file left by a failed restore belongs to the user; the server
// cannot write over it where only the folder's plain rights let it in.
void TestWorkFolder::staleWorkingFile() {
    const QString workFolder =
        ServerFixture::useServerWritableDataHome(QStringLiteral("faults-workfolder/stale"));
    const QString workPath = workFolder + QStringLiteral("/_temp.gbk");
    QVERIFY(writeFile(workPath, "left by a restore that failed"));
    QVERIFY(QFile::setPermissions(workPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QString target = QDir(root).filePath(QStringLiteral("apres-echec.gbz"));
    const Answer saved = backup(target);
    QVERIFY2(saved.failure.isEmpty(), qPrintable(saved.failure));
    QCOMPARE(saved.text, QStringLiteral("sauvegarde terminée"));
}

void TestWorkFolder::folderWithoutPipe_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("compressed backup") << "sans-tube.gbz";
    QTest::newRow("plain backup") << "sans-tube.gbk";
}

// Where no pipe can be made (here a working folder that not even root may
// change, holding a working file the server can write), the server writes the
// working file and the program compresses or copies it afterwards.
void TestWorkFolder::folderWithoutPipe() {
    FAULTS_REQUIRE_ROOT();
    QFETCH(QString, target);
    const QString workFolder =
        ServerFixture::useServerWritableDataHome(QStringLiteral("faults-workfolder/nopipe"));
    const QString workPath = workFolder + QStringLiteral("/_temp.gbk");
    QVERIFY(writeFile(workPath, "left by a restore that failed"));
    QCOMPARE(run(QStringLiteral("setfacl"), {"-m", "u:firebird:rw", workPath}), 0);
    const QString targetPath = QDir(root).filePath(target);
    Answer saved;
    {
        // Changeable again whatever happens, or the next run could not clean up.
        struct Immutable {
            QString folder;
            ~Immutable() { run(QStringLiteral("chattr"), {"-i", folder}); }
        } immutable{workFolder};
        QCOMPARE(run(QStringLiteral("chattr"), {"+i", workFolder}), 0);
        saved = backup(targetPath);
    }

    QVERIFY2(saved.failure.isEmpty(), qPrintable(saved.failure));
    QCOMPARE(saved.text, QStringLiteral("sauvegarde terminée"));
    const Answer restored = restore(targetPath);
    QCOMPARE(restored.text, QStringLiteral("restauration terminée"));
}

// The window's undo takes no copy that another user put among the safety
// copies: the standard error box says which file and what to do, and the
// database stays as the last restore left it.
void TestWorkFolder::forgedCopyRefusedByUndo() {
    const QString workFolder =
        ServerFixture::useServerWritableDataHome(QStringLiteral("faults-workfolder/forged"));
    QDir(workFolder + QStringLiteral("/replaced")).removeRecursively();
    const QString database = ServerFixture::freshPath(QStringLiteral("faults_workfolder_u.fdb"));
    ServerFixture::createDatabase(database, 25);
    TFormSaveRestore window;
    prepare(window, database);
    window.ui()->FilenameEditRestore->setText(goodGbz);
    QCOMPARE(click(window, window.ui()->ButtonRestore).text,
             QStringLiteral("restauration terminée"));
    QCOMPARE(ServerFixture::clientsDigest(database), sourceDigest);
    const QDir replaced(workFolder + QStringLiteral("/replaced"));
    // A page-level copy where the server sees the working folder, as here.
    const QStringList copies =
        replaced.entryList({QStringLiteral("*.gbz"), QStringLiteral("*.nbz")}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    const QString copy = replaced.filePath(copies.first());
    // The copy of the 25 rows, now another user's: as good as a forged one.
    QCOMPARE(::chown(QFile::encodeName(copy).constData(), 65534, 65534), 0);

    const Answer undone = click(window, window.ui()->ButtonUndo);
    QCOMPARE(undone.window, QStringLiteral("StandardErrorBox"));
    QCOMPARE(undone.text, "Le fichier " + copy +
                              " du dossier de travail appartient à l'utilisateur nobody et non "
                              "à root, qui lance le programme : supprimez-le (rm " +
                              copy + ")");
    QCOMPARE(ServerFixture::clientsDigest(database), sourceDigest);
    QVERIFY(isIdle(window));
}

QTEST_MAIN(TestWorkFolder)
#include "tst_workfolder.moc"
