#include "workflow/storage/ObjectStorage.h"

#include "exceptions/Exception.h"
#include "objectstore/StoreClient.h"
#include "workflow/storage/ObjectSink.h"
#include "workflow/storage/ObjectStream.h"

#include <QDateTime>

#include <algorithm>

namespace {

ObjectAddress addressOf(const std::string& name) {
    const std::optional<ObjectAddress> address = ObjectAddress::parse(name);
    if (!address)
        throw Exception("Adresse de stockage objet invalide : " + name +
                        " (attendu : s3://compartiment/nom)");
    return *address;
}

} // namespace

std::unique_ptr<BackupSource> ObjectStorage::openForReading(const std::string& name) const {
    return std::make_unique<BackupSource>(
        name, std::make_unique<ObjectStream>(settings_, addressOf(name)), filters_.forRead(name));
}

std::unique_ptr<BackupSink> ObjectStorage::create(const std::string& name, Packing packing) const {
    BackupFilters::Write write = filters_.forWrite(name, packing);
    return std::make_unique<ObjectSink>(ObjectSink::Target{.settings = settings_,
                                                           .object = addressOf(name),
                                                           .compressed = write.compressed,
                                                           .shape = shape_,
                                                           .whileWaiting = whileWaiting_},
                                        std::move(write.encryption));
}

std::vector<std::string> ObjectStorage::list(const std::string& prefix) const {
    const ObjectAddress address = addressOf(prefix);
    std::vector<std::string> names;
    for (const std::string& key : StoreClient(settings_).list(address.bucket, address.key))
        names.push_back(ObjectAddress{address.bucket, key}.text());
    std::sort(names.begin(), names.end());
    return names;
}

void ObjectStorage::remove(const std::string& name) const {
    StoreClient(settings_).remove(addressOf(name));
}

void ObjectStorage::rename(const std::string& from, const std::string& to) const {
    StoreClient client(settings_);
    client.copy(addressOf(from), addressOf(to));
    client.remove(addressOf(from));
}

std::uint64_t ObjectStorage::sizeOf(const std::string& name) const {
    return StoreClient(settings_).head(addressOf(name)).size;
}

std::string ObjectStorage::versionKey(const std::string& name) {
    return "objet:" + name + "|" +
           std::to_string(QDateTime::currentDateTimeUtc().toMSecsSinceEpoch());
}
