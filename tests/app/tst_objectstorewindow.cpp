// The window's backup and restore fields take an object of the store of
// scripts/object-store.sh ("s3://bucket/key"): a backup of several parts
// made by "Sauvegarder" restores by "Restaurer" over a database, read from
// the store, to the source's rows; the keys come from AWS's variables.
#include "EnvironmentScope.h"
#include "ModalDialog.h"
#include "ServerFixture.h"
#include "TestStore.h"
#include "TestWindow.h"
#include "app/FilenameEdit.h"
#include "app/SaveRestoreU.h"
#include "dialogs/FormShowMessage.h"
#include "objectstore/StoreClient.h"
#include "ui_SaveRestoreU.h"

#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

class TestObjectStoreWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void backupAndRestoreThroughTheStore();

private:
    // Clicks `button` and acknowledges the end; returns the text shown.
    static QString clickAndAcknowledge(QPushButton& button);
    QString digest(const QString& database) const;

    EnvironmentScope environment_;
    QString sourceDb_;
    std::string bucket_;
};

// Joins the digest of the clients with that of the noise table, so two databases match only when
// both parts do.
QString TestObjectStoreWindow::digest(const QString& database) const {
    return ServerFixture::clientsDigest(database) +
           ServerFixture::isql(database, TestStore::noiseDigestSql());
}

void TestObjectStoreWindow::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
    ServerFixture::useServerWritableDataHome(QStringLiteral("object-store-window"));
    const StoreSettings store = TestStore::settings();
    environment_.set("AWS_ACCESS_KEY_ID", QString::fromStdString(store.accessKey));
    environment_.set("AWS_SECRET_ACCESS_KEY", QString::fromStdString(store.secretKey));
    environment_.set("AWS_REGION", QString::fromStdString(store.region));
    environment_.set("AWS_ENDPOINT_URL", QString::fromStdString(store.endpoint));
    // A profile set in the caller's environment could bring in other keys or another region than
    // the ones given above.
    environment_.set("AWS_PROFILE", EnvironmentScope::Unset);
    bucket_ = TestStore::freshBucket("window");
    sourceDb_ = ServerFixture::freshPath(QStringLiteral("object_store_window.fdb"));
    ServerFixture::createDatabase(sourceDb_, 300);
    // The extra table sits beside the 300 clients, and digest() covers it too.
    ServerFixture::isql(sourceDb_, TestStore::noiseTableSql());
}

// Waits for either of two ends: the program's own closing message, or a QMessageBox with an error.
// Both watchers are set before the click, because the windows open while it is being handled.
QString TestObjectStoreWindow::clickAndAcknowledge(QPushButton& button) {
    QString shown;
    QString unexpected;
    ModalDialog<TShowMessageForm> done(
        [&](TShowMessageForm& form) {
            shown = TestWindow::shownText(form);
            form.findChild<QPushButton*>(QStringLiteral("Valider"))->click();
        },
        300000);
    ModalDialog<QMessageBox> error(
        [&](QMessageBox& box) {
            unexpected = box.text();
            box.accept();
        },
        300000);
    button.click();
    // Returning the error text lets the caller's QCOMPARE print the real cause. If no box came
    // either, the watcher's own failure is returned.
    if (!done.handled())
        return unexpected.isEmpty() ? done.failure() : unexpected;
    return shown;
}

void TestObjectStoreWindow::backupAndRestoreThroughTheStore() {
    const QString object = QString::fromStdString("s3://" + bucket_ + "/window/base.gbz");
    {
        TFormSaveRestore window;
        TestWindow::prepare(window, sourceDb_);
        window.ui()->FilenameEditSave->setText(object);
        QCOMPARE(clickAndAcknowledge(*window.ui()->ButtonSave),
                 QStringLiteral("sauvegarde terminée"));
        QVERIFY2(TestWindow::logLines(window).contains("Fichier gbk zippé en " + object),
                 qPrintable(TestWindow::logLines(window).join('|')));
    }
    // Asks the store directly, with the same key as in the address above, so the object's presence
    // does not rest on what the window reported.
    const StoreClient::ObjectInfo stored =
        StoreClient(TestStore::settings()).head({bucket_, "window/base.gbz"});
    // The shift binds tighter than the comparison, so the object must be larger than 16,777,216
    // bytes. A smaller one would not be sure to test a backup of several parts.
    QVERIFY(stored.size > 16 << 20);

    const QString database = ServerFixture::freshPath(QStringLiteral("object_store_window_to.fdb"));
    // The target starts with 40 clients against 300 in the source and without the noise table, so
    // the digests can only match if the restore replaced its contents.
    ServerFixture::createDatabase(database, 40);
    TFormSaveRestore window;
    TestWindow::prepare(window, database);
    window.ui()->FilenameEditRestore->setText(object);
    QCOMPARE(clickAndAcknowledge(*window.ui()->ButtonRestore),
             QStringLiteral("restauration terminée"));
    QCOMPARE(digest(database), digest(sourceDb_));
}

QTEST_MAIN(TestObjectStoreWindow)
#include "tst_objectstorewindow.moc"
