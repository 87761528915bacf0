// The busy panel's "Annuler": a server that accepts the connection and never
// answers, and a backup stopped half way; a restore under way cannot be
// stopped.
#include "FaultSupport.h"
#include "ServerFixture.h"
#include "app/SaveRestoreU.h"
#include "ui_SaveRestoreU.h"
#include "utils/FonctionsUtiles.h"

#include <QTcpServer>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace FaultSupport;

namespace {

// Clicks "Annuler" from inside the operation, once `ready` says so.
class CancelWhen {
public:
    // The timer polls every 5 ms from the event loop that runs while click() waits for the
    // operation. The lambda keeps `this` and a reference to the window, so the window must outlive
    // this object: the tests declare it first.
    CancelWhen(TFormSaveRestore& window, std::function<bool()> ready) {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this, &window, ready] {
            // `ready` counts only while the window is busy, so the button is never pressed before
            // the operation starts or after it ends.
            if (!window.isBusy() || !ready())
                return;
            // Stopped before the click, so that events handled during the click cannot bring a
            // second one.
            timer.stop();
            shown = window.ui()->ButtonCancel->isVisible();
            if (shown)
                window.ui()->ButtonCancel->click();
        });
        timer.start();
    }

    // Whether the button was visible at the moment `ready` first held during the operation. It
    // stays false if that moment never came.
    bool shown = false;

private:
    QTimer timer;
};

} // namespace

class TestCancel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void silentServer_data();
    void silentServer();
    void backupHalfWay();
    void restoreRunsToItsEnd();

private:
    QString filesDir;
    QString workPath;
    QString sourceDb;
    QString sourceDigest;
};

void TestCancel::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    // One data home serves the whole class, so `workPath` can be worked out once and used by all
    // the tests.
    ServerFixture::useServerWritableDataHome(QStringLiteral("faults-cancel"));
    workPath = QString::fromStdString(GetWorkFilePath("_temp.gbk", "", true));
    filesDir = QDir(ServerFixture::dataDir()).filePath(QStringLiteral("faults-cancel-files"));
    QVERIFY(freshSharedFolder(filesDir));
    sourceDb = ServerFixture::freshPath(QStringLiteral("faults_cancel_source.fdb"));
    ServerFixture::createDatabase(sourceDb, 3000);
    // The reference for both outcomes: a cancelled operation must leave the source with this
    // digest, and a finished restore must give a database with the same one.
    sourceDigest = ServerFixture::clientsDigest(sourceDb);
}

void TestCancel::silentServer_data() {
    QTest::addColumn<bool>("backup");
    QTest::newRow("backup") << true;
    QTest::newRow("restore") << false;
}

// The client library would wait minutes for the server's answer.
void TestCancel::silentServer() {
    QFETCH(bool, backup);
    QTcpServer silent;
    // Without a port given, the system picks a free one, read back through serverPort() below.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const QString target = QDir(filesDir).filePath(QStringLiteral("kept.gbz"));
    const QByteArray earlier = "an earlier backup, to be kept";
    QVERIFY(writeFile(target, earlier));
    const QString source = QDir(filesDir).filePath(QStringLiteral("source.gbk"));
    ServerFixture::gbakBackup(sourceDb, source);

    TFormSaveRestore window;
    prepare(window, sourceDb);
    window.ui()->EditServeur->setText(QStringLiteral("127.0.0.1/%1").arg(silent.serverPort()));
    window.ui()->FilenameEditSave->setText(target);
    window.ui()->FilenameEditRestore->setText(source);
    // Once the connection is under way, nothing more comes.
    CancelWhen cancel(window, [&] { return silent.hasPendingConnections(); });
    // Both the target and the source of a restore are filled in; the row only decides which button
    // is pressed.
    const Answer answer =
        click(window, backup ? window.ui()->ButtonSave : window.ui()->ButtonRestore, 20000);
    QVERIFY2(answer.failure.isEmpty(), qPrintable(answer.failure));
    QVERIFY(cancel.shown);
    QCOMPARE(answer.text, backup ? QStringLiteral("sauvegarde annulée")
                                 : QStringLiteral("restauration annulée."));
    QVERIFY(isIdle(window));
    QCOMPARE(contentOf(target), earlier);
    // In the restore row this is the database to be replaced, so the digest shows that the
    // cancelled restore did not touch it.
    QCOMPARE(ServerFixture::clientsDigest(sourceDb), sourceDigest);
    QVERIFY(!QFileInfo::exists(workPath));
}

void TestCancel::backupHalfWay() {
    const QString folder = QDir(filesDir).filePath(QStringLiteral("half-way"));
    QVERIFY(freshSharedFolder(folder));
    const QString target = QDir(folder).filePath(QStringLiteral("kept.gbk"));
    const QByteArray earlier = "an earlier backup, to be kept";
    QVERIFY(writeFile(target, earlier));

    TFormSaveRestore window;
    prepare(window, sourceDb);
    window.ui()->FilenameEditSave->setText(target);
    // Ten lines of output show that the server is already at work on the backup, unlike in
    // silentServer(), where nothing comes.
    CancelWhen cancel(window, [&] { return window.lineCount() >= 10; });
    const Answer answer = click(window, window.ui()->ButtonSave);
    QVERIFY2(answer.failure.isEmpty(), qPrintable(answer.failure));
    QVERIFY(cancel.shown);
    QCOMPARE(answer.window, QStringLiteral("TShowMessageForm"));
    QCOMPARE(answer.text, QStringLiteral("sauvegarde annulée"));
    QVERIFY(isIdle(window));
    QCOMPARE(contentOf(target), earlier);
    // No partial or temporary file may stay beside the earlier backup.
    QCOMPARE(entries(folder), QStringList{"kept.gbk"});
    QVERIFY(!QFileInfo::exists(workPath));
    QVERIFY(!window.ui()->ButtonCancel->isVisible());
}

// Once the server restores, the button is gone: a restore cut half way
// leaves no usable database.
void TestCancel::restoreRunsToItsEnd() {
    const QString source = QDir(filesDir).filePath(QStringLiteral("source.gbk"));
    ServerFixture::gbakBackup(sourceDb, source);
    const QString database = ServerFixture::freshPath(QStringLiteral("faults_cancel_restored.fdb"));

    TFormSaveRestore window;
    prepare(window, database);
    window.ui()->FilenameEditRestore->setText(source);
    // The same condition as in backupHalfWay(), but here the button must be hidden when it is met,
    // so nothing is clicked and the restore goes on.
    CancelWhen cancel(window, [&] { return window.lineCount() >= 10; });
    const Answer answer = click(window, window.ui()->ButtonRestore);
    QVERIFY2(answer.failure.isEmpty(), qPrintable(answer.failure));
    QVERIFY(!cancel.shown);
    QCOMPARE(answer.text, QStringLiteral("restauration terminée"));
    // Equal digests show that the restore went through to its end, beyond the message saying so.
    QCOMPARE(ServerFixture::clientsDigest(database), sourceDigest);
}

QTEST_MAIN(TestCancel)
#include "tst_cancel.moc"
