// The S3 layer against a real store that checks every signature: refused
// keys fail at once with the store's code, a multipart upload appears only
// once complete and an abort leaves no part, a download streams the object,
// a listing goes no deeper than its prefix, and AWS's settings files are read.
// Keys keep their "." and ".." segments; two uploads of one key go on side by
// side; --limit-rate holds for an upload whatever its parts in flight; a
// resumed download takes only the bytes it asked for (from a stand-in store).
#include "EnvironmentScope.h"
#include "RangeStandIn.h"
#include "TestStore.h"

#include "objectstore/AwsConfig.h"
#include "objectstore/MultipartUpload.h"
#include "objectstore/ObjectDownload.h"
#include "objectstore/ObjectStoreError.h"
#include "objectstore/StoreClient.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>

namespace {

// 5 MiB, or 5242880 bytes: S3 takes no smaller part, except as the last one of an upload.
constexpr std::size_t smallestPart = 5 << 20;

// Reads until a read gives 0 bytes, the end of the object. The step is the size of the buffer,
// which callers vary to read in small or large pieces; a failure leaves as an exception.
QByteArray download(const StoreSettings& settings, const ObjectAddress& object, std::size_t step) {
    ObjectDownload reader(settings, object);
    QByteArray all;
    std::vector<char> buffer(step);
    while (const std::size_t count = reader.read(buffer.data(), buffer.size(), {}))
        all.append(buffer.data(), static_cast<qsizetype>(count));
    return all;
}

// The stream is a temporary, so the file is flushed and closed when the statement ends, before
// anything reads it.
void writeFile(const QString& path, const std::string& text) {
    std::ofstream(path.toStdString()) << text;
}

void writeAll(MultipartUpload& upload, const QByteArray& bytes) {
    upload.write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// What another program does to the uploads of `object`: aborts them all.
void abortUploadsOf(const ObjectAddress& object) {
    // The listing covers the whole bucket and the key is not compared, so uploads of other keys
    // would be aborted too: call this on a bucket that the test has to itself.
    const QString bucket = QString::fromStdString(object.bucket);
    const QJsonArray uploads =
        QJsonDocument::fromJson(
            TestStore::aws({"s3api", "list-multipart-uploads", "--bucket", bucket}))
            .object()
            .value("Uploads")
            .toArray();
    for (const QJsonValue upload : uploads)
        TestStore::aws({"s3api", "abort-multipart-upload", "--bucket", bucket, "--key",
                        upload.toObject().value("Key").toString(), "--upload-id",
                        upload.toObject().value("UploadId").toString()});
}

} // namespace

// Tests share bucket_ where their keys do not collide. Several count all the uploads under way in
// it, so a test must leave none there; those that need an empty bucket, or abort what they find,
// make their own.
class TestObjectStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { bucket_ = TestStore::freshBucket("objectstore"); }

    // Each row spoils one thing in otherwise good settings. The code is the store's own word, the
    // advice what the message must add for the user.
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
        // A copy of the good settings, so that what a row spoils does not reach the next one.
        StoreSettings settings = TestStore::settings();
        std::string bucket = bucket_;
        if (what == "secret")
            settings.secretKey = "not-the-secret-42";
        if (what == "key")
            settings.accessKey = "nobody:here";
        if (what == "bucket")
            bucket = "no-such-bucket-here";
        try {
            // Nothing is written: the constructor itself must ask the store and throw. A refusal
            // that waited for the first part would end in QFAIL.
            MultipartUpload upload(settings, {bucket, "refused.gbz"});
            QFAIL("the store took a request it must refuse");
        } catch (const ObjectStoreError& e) {
            QCOMPARE(QString::fromStdString(e.failure().code), code);
            // A refusal is final, so it must not pass for a failure worth trying again.
            QVERIFY(!e.transient());
            const QString text = QString::fromUtf8(e.what());
            QVERIFY2(text.contains(code) && text.contains(advice), e.what());
            // The message may name the variable to check, but must not show the secret's value.
            QVERIFY2(!text.contains("not-the-secret-42"), e.what());
        }
    }

    // Three parts, the last one short: the object of the same key stays as
    // it was until the end, then is the bytes written, whole.
    void uploadAppearsOnlyOnceComplete() {
        const StoreSettings settings = TestStore::settings();
        const ObjectAddress object{bucket_, "backups/whole.gbz"};
        StoreClient client(settings);
        // Gives the key an object to keep, so that the first download can tell "still the old one"
        // from "nothing there".
        client.put(object, "earlier");
        // 10498105 bytes: two parts of 5242880 and a last one of 12345. The pieces of 100003 bytes
        // do not divide a part, so the 53rd one straddles the end of the first part.
        const QByteArray bytes = TestStore::randomBytes(2 * smallestPart + 12345);
        MultipartUpload upload(settings, object, {.partSize = smallestPart, .partsInFlight = 2});
        // Pieces of odd sizes, as a compressor hands them over.
        for (qsizetype at = 0; at < bytes.size(); at += 100003)
            upload.write(bytes.constData() + at,
                         static_cast<std::size_t>(std::min<qsizetype>(100003, bytes.size() - at)));
        // All the bytes have been handed over, yet readers must still get the old object until
        // complete is called.
        QCOMPARE(download(settings, object, 4096), QByteArray("earlier"));
        upload.complete();
        // Two parts at once is the limit set above. Whether they overlap depends on timing, so a
        // peak of 1 passes too.
        QVERIFY(upload.peakInFlight() >= 1 && upload.peakInFlight() <= 2);
        QCOMPARE(download(settings, object, 65536), bytes);
        QCOMPARE(TestStore::uploadsIn(bucket_), 0);
    }

    void abortLeavesNoPart() {
        const StoreSettings settings = TestStore::settings();
        const ObjectAddress object{bucket_, "backups/aborted.gbz"};
        StoreClient(settings).put(object, "earlier");
        {
            // The upload is never completed: leaving this block destroys it, and the destructor
            // must abort it in the store.
            MultipartUpload upload(settings, object, {.partSize = smallestPart});
            // One full part and 1000 bytes more, so that there is a part for the abort to deal
            // with.
            const QByteArray bytes = TestStore::randomBytes(smallestPart + 1000);
            upload.write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            // Shows that the upload exists in the store; without this, the count of 0 after the
            // block would prove nothing.
            QCOMPARE(TestStore::uploadsIn(bucket_), 1);
        }
        QCOMPARE(TestStore::uploadsIn(bucket_), 0);
        QCOMPARE(download(settings, object, 4096), QByteArray("earlier"));
    }

    void missingObjectIsNotFound() {
        try {
            // Opening is enough to fail, before any read.
            ObjectDownload reader(TestStore::settings(), {bucket_, "nothing/here.gbz"});
            QFAIL("a missing object opened");
        } catch (const ObjectStoreError& e) {
            QVERIFY(e.notFound());
            QVERIFY(!e.transient());
        }
    }

    // Keys with characters that the signature's canonical form encodes.
    void listingGoesNoDeeperThanItsPrefix() {
        // With the prefix "l/", two keys qualify: "l/sub/db_3.gbz" lies one level deeper, and
        // "l-other" shares only the letter. The keys hold a space, a plus sign and an accent,
        // which must come back unchanged.
        const StoreSettings settings = TestStore::settings();
        StoreClient client(settings);
        for (const char* key : {"l/db_1.gbz", "l/db 2+é.gbz", "l/sub/db_3.gbz", "l-other", "m"})
            client.put({bucket_, key}, "x");
        std::vector<std::string> keys = client.list(bucket_, "l/");
        // The test relies on no order from the store. Sorted by bytes, a space comes before an
        // underscore, so "db 2" precedes "db_1".
        std::sort(keys.begin(), keys.end());
        QCOMPARE(keys, (std::vector<std::string>{"l/db 2+é.gbz", "l/db_1.gbz"}));
        // Copy and remove together rename the object; the listing that follows must show the new
        // key in place of the old one, and "l/db_1.gbz" untouched.
        client.copy({bucket_, "l/db 2+é.gbz"}, {bucket_, "l/copy é.gbz"});
        client.remove({bucket_, "l/db 2+é.gbz"});
        keys = client.list(bucket_, "l/");
        std::sort(keys.begin(), keys.end());
        QCOMPARE(keys, (std::vector<std::string>{"l/copy é.gbz", "l/db_1.gbz"}));
    }

    void settingsFromProfileFiles() {
        QTemporaryDir home;
        QDir(home.path()).mkdir(".aws");
        // The default profile holds wrong keys, and the config file below gives it another region,
        // so reading the wrong section shows. The section is [store] here but [profile store] in
        // the config file.
        writeFile(home.filePath(".aws/credentials"),
                  "[default]\naws_access_key_id = wrong\naws_secret_access_key = wrong\n"
                  "[store]\n# the test account\naws_access_key_id = test:tester\n"
                  "aws_secret_access_key = testing\n");
        writeFile(home.filePath(".aws/config"),
                  "[default]\nregion = eu-west-3\n[profile store]\nregion = us-east-1\n"
                  "endpoint_url = " +
                      TestStore::settings().endpoint + "\n");
        // The variables that could stand in for the files are unset, so that what is loaded can
        // only come from the files under the temporary HOME. TestStore reads its own SR_S3_
        // variables and still works.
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
        // The secret is not compared directly: this request shows that it was read, since the
        // store checks the signature. The account written in the file must therefore exist in the
        // store.
        StoreClient(settings).put({bucket_, "profile"}, "signed with the profile's key");
        // An endpoint given by the caller wins over the endpoint_url of the profile.
        QCOMPARE(AwsConfig::load("http://elsewhere:1").endpoint, std::string("http://elsewhere:1"));
        // An unknown profile must fail, not fall back on the default one.
        environment.set("AWS_PROFILE", "nobody");
        QVERIFY_THROWS_EXCEPTION(std::exception, AwsConfig::load());
    }

    // The key is the object's own, in its own bucket, whatever libcurl
    // would make of a path with such segments.
    void keysKeepTheirDotSegments_data() {
        QTest::addColumn<QString>("key");
        // The other bucket gets its name only when the test runs, so {other} holds its place in
        // the key.
        QTest::newRow("into another bucket") << "../{other}/escaped.gbz";
        QTest::newRow("dot") << "a/./b.gbz";
        QTest::newRow("dot dot") << "d/../dotdot.gbz";
        QTest::newRow("dot first") << "./first.gbz";
    }
    void keysKeepTheirDotSegments() {
        QFETCH(QString, key);
        const StoreSettings settings = TestStore::settings();
        // Both buckets are new and empty, so any key listed in them was put there by this test.
        const std::string bucket = TestStore::freshBucket("dots");
        const std::string other = TestStore::freshBucket("dots-other");
        const ObjectAddress object{
            bucket, key.replace("{other}", QString::fromStdString(other)).toStdString()};
        const QByteArray bytes = TestStore::randomBytes(100000);
        MultipartUpload upload(settings, object);
        writeAll(upload, bytes);
        upload.complete();
        StoreClient client(settings);
        // What precedes the last slash, slash included: "a/./b.gbz" gives "a/./", and
        // "./first.gbz" gives "./".
        const std::string folder = object.key.substr(0, object.key.rfind('/') + 1);
        QCOMPARE(client.list(bucket, folder), std::vector<std::string>{object.key});
        // A listing stops at the first slash, so the right key does not show at the top. One
        // shortened on the way would: "d/../dotdot.gbz" would have become "dotdot.gbz".
        QCOMPARE(client.list(bucket, ""), std::vector<std::string>{});
        // Catches the first row's key if its ".." were resolved: the object would have landed in
        // the other bucket.
        QCOMPARE(client.list(other, ""), std::vector<std::string>{});
        QCOMPARE(download(settings, object, 65536), bytes);
        const ObjectAddress copy{bucket, object.key + ".copy"};
        // Copy, head and remove must keep the segments too, for the source as for the target.
        client.copy(object, copy);
        QCOMPARE(client.head(copy).size, std::uint64_t(bytes.size()));
        client.remove(object);
        client.remove(copy);
        QCOMPARE(client.list(bucket, folder), std::vector<std::string>{});
    }

    // A second upload of the key leaves the first one alone: both complete,
    // and the object is the one completed last.
    void twoUploadsOfOneKeyAtOnce() {
        const StoreSettings settings = TestStore::settings();
        const std::string bucket = TestStore::freshBucket("together");
        // The bucket is this test's own, so the final count of uploads concerns these two alone.
        const ObjectAddress object{bucket, "together/base.gbz"};
        const QByteArray first = TestStore::randomBytes(smallestPart + 1000);
        const QByteArray second = TestStore::randomBytes(3000);
        MultipartUpload earlier(settings, object, {.partSize = smallestPart, .partsInFlight = 1});
        // A full part: it goes while the other upload starts and ends.
        earlier.write(first.constData(), smallestPart);
        {
            // Starts and completes while the earlier upload is still open. Its 3000 bytes make a
            // single short part.
            MultipartUpload later(settings, object, {.partSize = smallestPart});
            writeAll(later, second);
            later.complete();
        }
        // The later upload is complete and the earlier one is not, so its bytes are the object for
        // now.
        QCOMPARE(download(settings, object, 65536), second);
        // The earlier upload must still be usable after the other one has ended: its last 1000
        // bytes go now, and completing it replaces the object.
        earlier.write(first.constData() + smallestPart, 1000);
        earlier.complete();
        QCOMPARE(download(settings, object, 65536), first);
        QCOMPARE(TestStore::uploadsIn(bucket), 0);
    }

    // The upload is aborted under it by another program: it fails saying so.
    void uploadAbortedByAnotherSaysSo() {
        // The bucket is new because abortUploadsOf empties it of uploads, whatever their key.
        const StoreSettings settings = TestStore::settings();
        const ObjectAddress object{TestStore::freshBucket("aborted"), "other/base.gbz"};
        MultipartUpload upload(settings, object, {.partSize = smallestPart, .partsInFlight = 1});
        writeAll(upload, TestStore::randomBytes(smallestPart + 10));
        // The upload object is not told: it can learn of the abort only from the store's answers.
        abortUploadsOf(object);
        try {
            upload.complete();
            QFAIL("an upload aborted in the store completed");
        } catch (const ObjectStoreError& e) {
            // Trying again cannot bring the upload back, so the error must not be transient; the
            // message has to name the likely cause and the object.
            QVERIFY(!e.transient());
            QVERIFY2(
                QString::fromUtf8(e.what()).contains("une autre sauvegarde vers le même objet") &&
                    QString::fromUtf8(e.what()).contains(QString::fromStdString(object.text())),
                e.what());
        }
    }

    // The bytes per second of a whole upload, one part or several at once,
    // against the limit: no more, and not a fraction of it. A behaviour,
    // with a wide margin; bench/ measures speeds.
    void limitRateHoldsForTheWholeUpload_data() {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<int>("partsInFlight");
        QTest::addColumn<qint64>("limit");
        // Smaller than one part, so a single part goes whatever partsInFlight allows. At 200000
        // bytes per second it should take about 3 s.
        QTest::newRow("one part") << qsizetype(600000) << 3 << qint64(200000);
        QTest::newRow("two parts at once")
            << qsizetype(2 * smallestPart + 100000) << 2 << qint64(6000000);
    }
    void limitRateHoldsForTheWholeUpload() {
        QFETCH(qsizetype, size);
        QFETCH(int, partsInFlight);
        QFETCH(qint64, limit);
        StoreSettings settings = TestStore::settings();
        settings.limitRate = static_cast<std::uint64_t>(limit);
        const QByteArray bytes = TestStore::randomBytes(size);
        MultipartUpload upload(settings, {bucket_, "limited.gbz"},
                               {.partSize = smallestPart, .partsInFlight = partsInFlight});
        // Started after the constructor, so opening the upload is not timed, while the wait for
        // the last parts in complete is.
        QElapsedTimer timer;
        timer.start();
        writeAll(upload, bytes);
        upload.complete();
        const double rate =
            static_cast<double>(size) * 1000.0 / static_cast<double>(timer.elapsed());
        // For a limit of 6000000 this accepts 3.6 to 7.8 MB/s. A limit applied to each part
        // separately would let two parts reach about 12 MB/s together and fail here.
        QVERIFY2(rate > 0.6 * static_cast<double>(limit) && rate < 1.3 * static_cast<double>(limit),
                 qPrintable(QString::number(rate / 1000.0) + " kB/s"));
    }

    // A download dropped half way goes on with a range of the object, which
    // the stand-in answers as each row says.
    void resumedDownloadTakesOnlyWhatItAsked_data() {
        // An empty failure means that the download must succeed; otherwise it is a piece of the
        // message expected.
        QTest::addColumn<RangeStandIn::Resume>("resume");
        QTest::addColumn<qsizetype>("extra");
        QTest::addColumn<QString>("failure");
        QTest::newRow("206 from where it stopped")
            << RangeStandIn::Resume::Honestly << qsizetype(0) << QString();
        QTest::newRow("200 and the whole object")
            << RangeStandIn::Resume::WithTheWholeObject << qsizetype(0) << "la suite demandée";
        QTest::newRow("206 from the start")
            << RangeStandIn::Resume::FromTheStart << qsizetype(0) << "la suite demandée";
        // The first GET announces and sends 5000 bytes too many without dropping, so the excess
        // must be noticed there, with no resume involved.
        QTest::newRow("more than the object")
            << RangeStandIn::Resume::Honestly << qsizetype(5000) << "plus d'octets que la taille";
        // Each resume brings up to 1000 bytes, so the 52224 missing ones would take 53 more GETs.
        // The client must give up before that, although every attempt makes some progress.
        QTest::newRow("dropped every time")
            << RangeStandIn::Resume::DroppingAgain << qsizetype(0) << "ne répond pas";
    }
    void resumedDownloadTakesOnlyWhatItAsked() {
        QFETCH(RangeStandIn::Resume, resume);
        QFETCH(qsizetype, extra);
        QFETCH(QString, failure);
        // The first GET breaks off after half of this, 52224 bytes.
        const QByteArray object = TestStore::randomBytes(104448);
        RangeStandIn store(object, resume, extra);
        const StoreSettings settings{.endpoint = store.endpoint(),
                                     .accessKey = "stand-in",
                                     .secretKey = "stand-in",
                                     .firstDelay = std::chrono::milliseconds(10)};
        // Declared outside the try, so that the bytes received before a failure can be checked as
        // well.
        QByteArray read;
        QString failed;
        try {
            ObjectDownload reader(settings, {"stand-in", "object.gbz"});
            std::vector<char> buffer(8192);
            // A read that goes past the object would go on without end.
            while (read.size() <= object.size())
                if (const std::size_t count = reader.read(buffer.data(), buffer.size(), {}))
                    read.append(buffer.data(), static_cast<qsizetype>(count));
                else
                    break;
        } catch (const ObjectStoreError& e) {
            failed = QString::fromUtf8(e.what());
        }
        // Holds for every row, failed or not: what was read is a beginning of the object. A client
        // that appended an answer starting at 0 would have the first bytes twice and fail here.
        QVERIFY2(read.size() <= object.size() && object.startsWith(read),
                 qPrintable(QString::number(read.size()) + " bytes read"));
        // The first GET and one for each retry allowed, no more.
        QVERIFY2(store.gets() <= settings.retries + 1, qPrintable(QString::number(store.gets())));
        if (failure.isEmpty()) {
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
            QCOMPARE(read, object);
        } else {
            QVERIFY2(failed.contains(failure) && failed.contains("s3://stand-in/object.gbz"),
                     qPrintable(failed));
        }
    }

private:
    std::string bucket_;
};

// The tests need an event-driven core application but no display, hence the variant without a GUI.
QTEST_GUILESS_MAIN(TestObjectStore)
#include "tst_objectstore.moc"
