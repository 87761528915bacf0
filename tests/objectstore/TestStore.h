#pragma once

#include "objectstore/StoreSettings.h"

#include <QByteArray>
#include <QString>

#include <string>

// The object store of scripts/object-store.sh as scripts/server-env.sh
// names it (SR_S3_*), and fresh buckets in it.
namespace TestStore {

// Fails the test when the environment does not name the store.
StoreSettings settings();
// A new empty bucket whose name starts with `purpose`.
std::string freshBucket(const std::string& purpose);
// Bytes that do not compress.
QByteArray randomBytes(qsizetype size);
// isql statements that add the table NOISE to a database: about 20 MB of
// random bytes, a .gbz of three parts of 8 MiB.
QString noiseTableSql();
// What a restore of the table NOISE must give again (isql's output).
QString noiseDigestSql();
// What `aws` (Debian's, the independent reader) says of the store:
// its standard output; fails the test when it fails.
QByteArray aws(const QStringList& arguments);
// The uploads under way in `bucket`, as `aws s3api list-multipart-uploads` lists them.
int uploadsIn(const std::string& bucket);

} // namespace TestStore
