// The S3 layer against a real store that checks every signature: refused
// keys fail at once with the store's code, a multipart upload appears only
// once complete and an abort leaves no part, a download streams the object,
// a listing goes no deeper than its prefix, and AWS's settings files are read.
#include "EnvironmentScope.h"
#include "TestStore.h"

#include "objectstore/AwsConfig.h"
#include "objectstore/MultipartUpload.h"
#include "objectstore/ObjectDownload.h"
#include "objectstore/ObjectStoreError.h"
#include "objectstore/StoreClient.h"

#include <QTemporaryDir>
#include <QTest>

#include <fstream>

namespace {

constexpr std::size_t smallestPart = 5 << 20;

QByteArray download(const StoreSettings& settings, const ObjectAddress& object, std::size_t step) {
    ObjectDownload reader(settings, object);
    QByteArray all;
    std::vector<char> buffer(step);
    while (const std::size_t count = reader.read(buffer.data(), buffer.size(), {}))
        all.append(buffer.data(), static_cast<qsizetype>(count));
    return all;
}

void writeFile(const QString& path, const std::string& text) {
    std::ofstream(path.toStdString()) << text;
}

} // namespace

class TestObjectStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { bucket_ = TestStore::freshBucket("objectstore"); }

    void refusedRequestsFailAtOnce_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("advice");
        QTest::newRow("wrong secret") << "secret"
                                      << "SignatureDoesNotMatch"
                                      << "vérifiez AWS_SECRET_ACCESS_KEY";
        // Swift's tempauth does not tell an unknown key from a wrong secret.
        QTest::newRow("unknown key") << "key"
                                     << "SignatureDoesNotMatch"
                                     << "vérifiez AWS_SECRET_ACCESS_KEY";
        QTest::newRow("missing bucket") << "bucket"
                                        << "NoSuchBucket"
                                        << "le compartiment n'existe pas";
    }
    void refusedRequestsFailAtOnce() {
        QFETCH(QString, what);
        QFETCH(QString, code);
        QFETCH(QString, advice);
        StoreSettings settings = TestStore::settings();
        std::string bucket = bucket_;
        if (what == "secret")
            settings.secretKey = "not-the-secret-42";
        if (what == "key")
            settings.accessKey = "nobody:here";
        if (what == "bucket")
            bucket = "no-such-bucket-here";
        try {
            MultipartUpload upload(settings, {bucket, "refused.gbz"});
            QFAIL("the store took a request it must refuse");
        } catch (const ObjectStoreError& e) {
            QCOMPARE(QString::fromStdString(e.failure().code), code);
            QVERIFY(!e.transient());
            const QString text = QString::fromUtf8(e.what());
            QVERIFY2(text.contains(code) && text.contains(advice), e.what());
            QVERIFY2(!text.contains("not-the-secret-42"), e.what());
        }
    }

    // Three parts, the last one short: the object of the same key stays as
    // it was until the end, then is the bytes written, whole.
    void uploadAppearsOnlyOnceComplete() {
        const StoreSettings settings = TestStore::settings();
        const ObjectAddress object{bucket_, "backups/whole.gbz"};
        StoreClient client(settings);
        client.put(object, "earlier");
        const QByteArray bytes = TestStore::randomBytes(2 * smallestPart + 12345);
        MultipartUpload upload(settings, object, {.partSize = smallestPart, .partsInFlight = 2});
        // Pieces of odd sizes, as a compressor hands them over.
        for (qsizetype at = 0; at < bytes.size(); at += 100003)
            upload.write(bytes.constData() + at,
                         static_cast<std::size_t>(std::min<qsizetype>(100003, bytes.size() - at)));
        QCOMPARE(download(settings, object, 4096), QByteArray("earlier"));
        upload.complete();
        QVERIFY(upload.peakInFlight() >= 1 && upload.peakInFlight() <= 2);
        QCOMPARE(download(settings, object, 65536), bytes);
        QCOMPARE(TestStore::uploadsIn(bucket_), 0);
    }

    void abortLeavesNoPart() {
        const StoreSettings settings = TestStore::settings();
        const ObjectAddress object{bucket_, "backups/aborted.gbz"};
        StoreClient(settings).put(object, "earlier");
        {
            MultipartUpload upload(settings, object, {.partSize = smallestPart});
            const QByteArray bytes = TestStore::randomBytes(smallestPart + 1000);
            upload.write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            QCOMPARE(TestStore::uploadsIn(bucket_), 1);
        }
        QCOMPARE(TestStore::uploadsIn(bucket_), 0);
        QCOMPARE(download(settings, object, 4096), QByteArray("earlier"));
    }

    void missingObjectIsNotFound() {
        try {
            ObjectDownload reader(TestStore::settings(), {bucket_, "nothing/here.gbz"});
            QFAIL("a missing object opened");
        } catch (const ObjectStoreError& e) {
            QVERIFY(e.notFound());
            QVERIFY(!e.transient());
        }
    }

    // Keys with characters that the signature's canonical form encodes.
    void listingGoesNoDeeperThanItsPrefix() {
        const StoreSettings settings = TestStore::settings();
        StoreClient client(settings);
        for (const char* key : {"l/db_1.gbz", "l/db 2+é.gbz", "l/sub/db_3.gbz", "l-other", "m"})
            client.put({bucket_, key}, "x");
        std::vector<std::string> keys = client.list(bucket_, "l/");
        std::sort(keys.begin(), keys.end());
        QCOMPARE(keys, (std::vector<std::string>{"l/db 2+é.gbz", "l/db_1.gbz"}));
        client.copy({bucket_, "l/db 2+é.gbz"}, {bucket_, "l/copy é.gbz"});
        client.remove({bucket_, "l/db 2+é.gbz"});
        keys = client.list(bucket_, "l/");
        std::sort(keys.begin(), keys.end());
        QCOMPARE(keys, (std::vector<std::string>{"l/copy é.gbz", "l/db_1.gbz"}));
    }

    void settingsFromProfileFiles() {
        QTemporaryDir home;
        QDir(home.path()).mkdir(".aws");
        writeFile(home.filePath(".aws/credentials"),
                  "[default]\naws_access_key_id = wrong\naws_secret_access_key = wrong\n"
                  "[store]\n# the test account\naws_access_key_id = test:tester\n"
                  "aws_secret_access_key = testing\n");
        writeFile(home.filePath(".aws/config"),
                  "[default]\nregion = eu-west-3\n[profile store]\nregion = us-east-1\n"
                  "endpoint_url = " +
                      TestStore::settings().endpoint + "\n");
        EnvironmentScope environment;
        environment.set("HOME", home.path());
        environment.set("AWS_PROFILE", "store");
        for (const char* name :
             {"AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY", "AWS_SESSION_TOKEN", "AWS_REGION",
              "AWS_DEFAULT_REGION", "AWS_ENDPOINT_URL", "AWS_ENDPOINT_URL_S3", "AWS_CONFIG_FILE",
              "AWS_SHARED_CREDENTIALS_FILE"})
            environment.set(name, EnvironmentScope::Unset);
        const StoreSettings settings = AwsConfig::load();
        QCOMPARE(settings.accessKey, std::string("test:tester"));
        QCOMPARE(settings.region, std::string("us-east-1"));
        QCOMPARE(settings.endpoint, TestStore::settings().endpoint);
        StoreClient(settings).put({bucket_, "profile"}, "signed with the profile's key");
        QCOMPARE(AwsConfig::load("http://elsewhere:1").endpoint, std::string("http://elsewhere:1"));
        environment.set("AWS_PROFILE", "nobody");
        QVERIFY_THROWS_EXCEPTION(std::exception, AwsConfig::load());
    }

private:
    std::string bucket_;
};

QTEST_GUILESS_MAIN(TestObjectStore)
#include "tst_objectstore.moc"
