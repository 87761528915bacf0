// The password typed in EditPass, after backups and restores that succeed
// and fail: it is nowhere in the log, the windows shown, the program's
// messages, the working folder, the backups written or the settings. And
// what holds a database's contents is no one else's to read.
#include "FaultSupport.h"
#include "ServerFixture.h"
#include "app/SaveRestoreU.h"
#include "ui_SaveRestoreU.h"
#include "utils/FonctionsUtiles.h"

#include <QDirIterator>
#include <QtTest>

#include <sys/stat.h>

using namespace FaultSupport;

namespace {

const QString WrongPassword = QStringLiteral("Faux-Secret-7391");

QStringList messages;

void keepMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    messages << text;
}

// The mode bits of `path`, -1 when it is not there.
int modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

} // namespace

class TestSecrets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void passwordIsNowhere();
    void contentsPrivate();

private:
    QString root;
    QString sourceDb;
    QString workFolder;
};

void TestSecrets::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    QVERIFY2(ServerFixture::password().size() >= 6,
             "the server's password is too short to be looked for in files");
    root = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("faults-secrets"));
    QDir(root).removeRecursively();
    QVERIFY(QDir().mkpath(root + QStringLiteral("/config")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/targets")));
    QVERIFY(QFile::setPermissions(root, Everyone));
    QVERIFY(QFile::setPermissions(root + QStringLiteral("/targets"), Everyone));
    workFolder = ServerFixture::useServerWritableDataHome(QStringLiteral("faults-secrets/data"));
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
    sourceDb = ServerFixture::freshPath(QStringLiteral("faults_secrets.fdb"));
    ServerFixture::createDatabase(sourceDb, 300);
}

void TestSecrets::passwordIsNowhere() {
    const QString targets = root + QStringLiteral("/targets");
    const QString database = targets + QStringLiteral("/restored.fdb");
    QStringList shown;
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    {
        TFormSaveRestore window;
        prepare(window, sourceDb);
        const auto operate = [&](QAbstractButton* button, const QString& password,
                                 const QString& base, const QString& file) {
            window.ui()->EditPass->setText(password);
            window.ui()->EditBaseName->setText(base);
            window.ui()->FilenameEditSave->setText(file);
            window.ui()->FilenameEditRestore->setText(file);
            const Answer answer = click(window, button, 60000);
            shown << answer.text << window.ui()->MemoLog->toPlainText();
            return answer.text;
        };
        const QString password = ServerFixture::password();
        for (const QString& name : {QStringLiteral("a.gbz"), QStringLiteral("a.gbk")}) {
            const QString file = targets + QLatin1Char('/') + name;
            QCOMPARE(operate(window.ui()->ButtonSave, password, sourceDb, file),
                     QStringLiteral("sauvegarde terminée"));
            QCOMPARE(operate(window.ui()->ButtonRestore, password, database, file),
                     QStringLiteral("restauration terminée"));
        }
        // Refused passwords, the restore's leaving its working file behind.
        const QString file = targets + QStringLiteral("/a.gbz");
        QVERIFY(operate(window.ui()->ButtonSave, WrongPassword, sourceDb,
                        targets + QStringLiteral("/b.gbz"))
                    .startsWith(QLatin1String("Your user name and password are not defined")));
        QVERIFY(operate(window.ui()->ButtonRestore, WrongPassword, database, file)
                    .startsWith(QLatin1String("Your user name and password are not defined")));
    } // the window is gone, and has written its settings
    qInstallMessageHandler(previous);

    const QStringList written = filesUnder(root);
    qInfo("looked in the log, %d window texts, %d program messages and %d files: %s",
          int(shown.size()), int(messages.size()), int(written.size()),
          qPrintable(written.join(QStringLiteral(", "))));
    QVERIFY(written.contains(ServerFixture::dataDir() +
                             QStringLiteral("/faults-secrets/data/tst_secrets/_temp.gbk")));
    for (const QString& password : {ServerFixture::password(), WrongPassword}) {
        for (const QString& text : shown + messages)
            QVERIFY2(!text.contains(password), qPrintable(text));
        for (const QString& file : written)
            QVERIFY2(!contentOf(file).contains(password.toUtf8()), qPrintable(file));
    }
}

// A backup, the safety copy of the database a restore replaces and the
// folder of those copies are their owner's alone; a backup in a folder that
// hands its group to what is made in it is that group's to read too (0640
// under the umask). The working file that the server restores from is
// readable by the group class alone, which lets the server's account in
// through the working folder's ACL.
void TestSecrets::contentsPrivate() {
    const QString targets = root + QStringLiteral("/targets");
    const QString shared = root + QStringLiteral("/shared");
    QVERIFY(QDir().mkpath(shared));
    QVERIFY(QFile::setPermissions(shared, Everyone));
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 02777), 0);
    const QString database = targets + QStringLiteral("/replaced.fdb");
    ServerFixture::createDatabase(database, 30);
    QDir(workFolder + QStringLiteral("/replaced")).removeRecursively();
    const QString backup = targets + QStringLiteral("/private.gbz");
    const QString sharedBackup = shared + QStringLiteral("/shared.gbk");
    {
        TFormSaveRestore window;
        prepare(window, sourceDb);
        window.ui()->FilenameEditSave->setText(backup);
        QCOMPARE(click(window, window.ui()->ButtonSave).text,
                 QStringLiteral("sauvegarde terminée"));
        window.ui()->FilenameEditSave->setText(sharedBackup);
        QCOMPARE(click(window, window.ui()->ButtonSave).text,
                 QStringLiteral("sauvegarde terminée"));
        window.ui()->EditBaseName->setText(database);
        window.ui()->FilenameEditRestore->setText(backup);
        QCOMPARE(click(window, window.ui()->ButtonRestore).text,
                 QStringLiteral("restauration terminée"));
        // A refused password leaves the working file, as the server was to read it.
        window.ui()->EditPass->setText(WrongPassword);
        QVERIFY(click(window, window.ui()->ButtonRestore)
                    .text.startsWith(QLatin1String("Your user name and password are not defined")));
    }
    const QStringList copies =
        QDir(workFolder + QStringLiteral("/replaced"))
            .entryList({QStringLiteral("*.gbz"), QStringLiteral("*.nbz")},
                       QDir::Files | QDir::Hidden);
    QCOMPARE(copies.size(), 1);
    // What the folder notes of the copies and of the last restore says which
    // databases a user has: the user's alone too.
    for (const QString& note :
         QDir(workFolder + QStringLiteral("/replaced"))
             .entryList({QStringLiteral("*.record"), QStringLiteral("*.last-restore")},
                        QDir::Files | QDir::Hidden))
        QCOMPARE(modeOf(workFolder + QStringLiteral("/replaced/") + note), 0600);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    QCOMPARE(modeOf(backup), 0600);
    QCOMPARE(modeOf(sharedBackup), int(0640 & ~mask));
    QCOMPARE(modeOf(workFolder + QStringLiteral("/replaced/") + copies.first()), 0600);
    QCOMPARE(modeOf(workFolder + QStringLiteral("/replaced")), 0700);
    QCOMPARE(modeOf(workFolder + QStringLiteral("/_temp.gbk")), 0640);
}

QTEST_MAIN(TestSecrets)
#include "tst_secrets.moc"
