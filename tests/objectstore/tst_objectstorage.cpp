// The backups kept in the object store of scripts/object-store.sh, as the
// operations reach them (workflow/storage): a name that names no object is
// refused before anything is sent; the choice of the storage asks the store
// once, so that a refused key or a missing bucket is told in the store's
// words and names the object; two backups of one key go on side by side, and
// only the uploads that runs of this machine left are aborted by the next.
#include "EnvironmentScope.h"
#include "TestStore.h"

#include "backupzip/codec/CopySink.h"
#include "exceptions/Exception.h"
#include "objectstore/ObjectStoreError.h"
#include "objectstore/StoreClient.h"
#include "workflow/storage/StorageChoice.h"
#include "workflow/storage/UploadRecord.h"

#include <QDir>
#include <QTest>

namespace {

// The program's settings of the store, as AWS's variables give them.
void useStore(EnvironmentScope& environment, const StoreSettings& store) {
    environment.set("AWS_ACCESS_KEY_ID", QString::fromStdString(store.accessKey));
    environment.set("AWS_SECRET_ACCESS_KEY", QString::fromStdString(store.secretKey));
    environment.set("AWS_REGION", QString::fromStdString(store.region));
    environment.set("AWS_ENDPOINT_URL", QString::fromStdString(store.endpoint));
    environment.set("AWS_PROFILE", EnvironmentScope::Unset);
}

void writeBackup(const BackupStorage& storage, const std::string& name, const QByteArray& bytes) {
    CopySink sink(storage.create(name, {}));
    sink.write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    sink.commit();
}

// The marks of this machine's uploads that name `key`.
int marksOf(const std::string& key) {
    int count = 0;
    const QDir folder(QString::fromStdString(UploadRecord::folder()));
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        QFile mark(folder.filePath(name));
        count += mark.open(QIODevice::ReadOnly) && mark.readAll().contains(key.c_str());
    }
    return count;
}

} // namespace

class TestObjectStorage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { bucket_ = TestStore::freshBucket("storage"); }

    // No store answers on the endpoint: a name is refused without it.
    void badNamesRefusedBeforeAnythingIsSent_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("why");
        QTest::newRow("no bucket") << "s3:///x.gbz"
                                   << "il manque le compartiment";
        QTest::newRow("nothing") << "s3://"
                                 << "il manque le compartiment";
        QTest::newRow("bucket too short") << "s3://ab/x.gbz"
                                          << "n'est pas un nom de compartiment";
        QTest::newRow("space in the bucket") << "s3://my bucket/x.gbz"
                                             << "n'est pas un nom de compartiment";
        QTest::newRow("query in the bucket") << "s3://bucket?x=1/x.gbz"
                                             << "n'est pas un nom de compartiment";
        QTest::newRow("no key") << "s3://bucket"
                                << "ne nomme aucun objet du compartiment bucket";
        QTest::newRow("empty key") << "s3://bucket/"
                                   << "ne nomme aucun objet du compartiment bucket";
        QTest::newRow("folder") << "s3://bucket/daily/"
                                << "nomme un dossier";
        QTest::newRow("key too long")
            << "s3://bucket/" + QString(1025, 'k') << "dépasse les 1024 octets";
        QTest::newRow("control character") << "s3://bucket/a\nb.gbz"
                                           << "caractère de contrôle";
        QTest::newRow("object") << "s3://bucket/daily/base.gbz" << QString();
        QTest::newRow("dot segments") << "s3://bucket/../other/x.gbz" << QString();
        QTest::newRow("old AWS bucket") << "s3://Old_Bucket.1/x.gbz" << QString();
        QTest::newRow("local file") << "/var/backups/base.gbz" << QString();
    }
    void badNamesRefusedBeforeAnythingIsSent() {
        QFETCH(QString, name);
        QFETCH(QString, why);
        EnvironmentScope environment;
        useStore(environment, TestStore::settings());
        environment.set("AWS_ENDPOINT_URL", "http://127.0.0.1:1");
        const std::string text = name.toStdString();
        if (why.isEmpty()) {
            StorageChoice::refuseBadName(text);
            return;
        }
        for (const auto& choose :
             std::vector<std::function<void()>>{[&] { StorageChoice::refuseBadName(text); },
                                                [&] { StorageChoice::forName(text); }}) {
            try {
                choose();
                QFAIL("a name that names no object was taken");
            } catch (const ObjectStoreError& e) {
                QFAIL(e.what());
            } catch (const Exception& e) {
                const QString message = QString::fromUtf8(e.what());
                QVERIFY2(message.startsWith("Adresse de stockage objet invalide : " + name) &&
                             message.contains(why),
                         e.what());
            }
        }
    }

    // The store refuses before anything is made, and says which object.
    void choiceAsksTheStore_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("said");
        QTest::newRow("wrong secret") << "secret"
                                      << "vérifiez AWS_SECRET_ACCESS_KEY";
        QTest::newRow("missing bucket") << "bucket"
                                        << "le compartiment n'existe pas";
        QTest::newRow("missing object") << "object" << QString();
    }
    void choiceAsksTheStore() {
        QFETCH(QString, what);
        QFETCH(QString, said);
        EnvironmentScope environment;
        useStore(environment, TestStore::settings());
        std::string name = "s3://" + bucket_ + "/asked/base.gbz";
        if (what == "secret")
            environment.set("AWS_SECRET_ACCESS_KEY", "not-the-secret-42");
        if (what == "bucket")
            name = "s3://no-such-bucket-here/asked/base.gbz";
        try {
            QVERIFY(StorageChoice::forName(name));
            QVERIFY2(said.isEmpty(), "the store was not asked");
        } catch (const ObjectStoreError& e) {
            const QString message = QString::fromUtf8(e.what());
            QVERIFY2(
                !said.isEmpty() &&
                    message.startsWith("Stockage objet, " + QString::fromStdString(name) + " : ") &&
                    message.contains(said),
                e.what());
        }
    }

    // A mark no one holds is an upload its run could not end; a held mark is
    // a run going on; an upload without a mark is another machine's.
    void onlyUploadsLeftHereAreAborted() {
        EnvironmentScope environment;
        const StoreSettings settings = TestStore::settings();
        useStore(environment, settings);
        const ObjectAddress object{bucket_, "left/base.gbz"};
        StoreClient client(settings);
        const std::string left = client.startUpload(object);
        { const UploadRecord mark(settings, object, left); }
        const std::string live = client.startUpload(object);
        UploadRecord held(settings, object, live);
        const std::string elsewhere = client.startUpload(object);
        QCOMPARE(TestStore::uploadsIn(bucket_), 3);
        QCOMPARE(marksOf(object.key), 2);

        writeBackup(*StorageChoice::forName(object.text()), object.text(), "new");
        QCOMPARE(TestStore::uploadsIn(bucket_), 2);
        QCOMPARE(marksOf(object.key), 1);
        QVERIFY_THROWS_EXCEPTION(ObjectStoreError, client.abortUpload(object, left));
        client.abortUpload(object, live);
        client.abortUpload(object, elsewhere);
        held.drop();
        QCOMPARE(marksOf(object.key), 0);
    }

    // Two backups of one key at once: each completes, the object is the one
    // completed last, and neither leaves an upload or a mark.
    void twoBackupsOfOneKeyAtOnce() {
        EnvironmentScope environment;
        useStore(environment, TestStore::settings());
        const std::string name = "s3://" + bucket_ + "/together/base.gbk";
        const QByteArray first = TestStore::randomBytes(6 << 20);
        const QByteArray second = TestStore::randomBytes(1000);
        const std::unique_ptr<BackupStorage> storage = StorageChoice::forName(name);
        const auto earlier = std::make_unique<CopySink>(storage->create(name, {}));
        earlier->write(first.constData(), static_cast<std::size_t>(first.size()));
        writeBackup(*StorageChoice::forName(name), name, second);
        earlier->commit();
        QCOMPARE(TestStore::aws({"s3", "cp", QString::fromStdString(name), "-"}), first);
        QCOMPARE(TestStore::uploadsIn(bucket_), 0);
        QCOMPARE(marksOf("together/base.gbk"), 0);
    }

private:
    std::string bucket_;
};

QTEST_GUILESS_MAIN(TestObjectStorage)
#include "tst_objectstorage.moc"
