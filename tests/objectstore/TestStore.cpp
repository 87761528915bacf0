/*
 * Gives the tests a real object store to work on, and a second way to look into it. The connection
 * comes from the environment; buckets are made through StoreClient, while the aws command, run
 * with the same settings, reports what the store holds. A missing endpoint or a failed aws command
 * ends the whole test program through qFatal, so callers have no error to check.
 */
#include "TestStore.h"

#include "objectstore/StoreClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <atomic>
#include <chrono>

namespace TestStore {

StoreSettings settings() {
    const QByteArray endpoint = qgetenv("SR_S3_ENDPOINT");
    if (endpoint.isEmpty())
        qFatal("SR_S3_ENDPOINT is not set: source scripts/server-env.sh and start "
               "scripts/object-store.sh");
    return {.endpoint = endpoint.toStdString(),
            .region = qgetenv("SR_S3_REGION").toStdString(),
            .accessKey = qgetenv("SR_S3_KEY").toStdString(),
            .secretKey = qgetenv("SR_S3_SECRET").toStdString()};
}

// The clock part tells runs apart and the counter tells apart two calls of one run within the same
// tick. The purpose must itself be fit for a bucket name. The empty key makes the PUT address the
// bucket.
std::string freshBucket(const std::string& purpose) {
    static std::atomic<int> count{0};
    const std::string bucket =
        purpose + "-" +
        std::to_string(std::chrono::system_clock::now().time_since_epoch().count() % 1000000000) +
        "-" + std::to_string(++count);
    StoreClient(settings()).send({.method = "PUT", .object = {bucket, ""}});
    return bucket;
}

QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    // fillRange counts 32-bit words, not bytes: 1000 bytes take 250 words.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                          size / static_cast<qsizetype>(sizeof(quint32)));
    return bytes;
}

// GEN_UUID gives 16 bytes, so 500 of them fill the 8000 of DATA, and 2600 rows make 20.8 MB. SET
// TERM lets the block hold semicolons without isql ending the statement there.
QString noiseTableSql() {
    return QStringLiteral(
        "CREATE TABLE NOISE (ID INTEGER, DATA VARCHAR(8000) CHARACTER SET OCTETS);"
        "COMMIT;"
        "SET TERM ^;"
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE J INTEGER;"
        " DECLARE S VARCHAR(8000) CHARACTER SET OCTETS; BEGIN"
        " WHILE (I < 2600) DO BEGIN S = ''; J = 0;"
        "  WHILE (J < 500) DO BEGIN S = S || GEN_UUID(); J = J + 1; END"
        "  INSERT INTO NOISE VALUES (:I, :S); I = I + 1; END END^"
        "SET TERM ;^"
        "COMMIT;");
}

// None of the three values depends on the order of the rows. The data differs at each run, so the
// digest to compare with must be taken from the source database.
QString noiseDigestSql() {
    return QStringLiteral("SELECT COUNT(*), MIN(HASH(DATA)), MAX(HASH(DATA)) FROM NOISE;");
}

QByteArray aws(const QStringList& arguments) {
    const StoreSettings store = settings();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The keys go through the environment, not the arguments, which the failure message below
    // prints.
    environment.insert("AWS_ACCESS_KEY_ID", QString::fromStdString(store.accessKey));
    environment.insert("AWS_SECRET_ACCESS_KEY", QString::fromStdString(store.secretKey));
    environment.insert("AWS_DEFAULT_REGION", QString::fromStdString(store.region));
    process.setProcessEnvironment(environment);
    // Debian's aws: a Python one may come first on PATH.
    process.start("/usr/bin/aws",
                  QStringList{"--endpoint-url", QString::fromStdString(store.endpoint)} +
                      arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        qFatal("aws %s failed: %s", qPrintable(arguments.join(' ')),
               process.readAllStandardError().constData());
    return process.readAllStandardOutput();
}

int uploadsIn(const std::string& bucket) {
    const QByteArray json =
        aws({"s3api", "list-multipart-uploads", "--bucket", QString::fromStdString(bucket)});
    // Empty output counts as no upload under way.
    if (json.trimmed().isEmpty())
        return 0;
    return static_cast<int>(
        QJsonDocument::fromJson(json).object().value("Uploads").toArray().size());
}

} // namespace TestStore
