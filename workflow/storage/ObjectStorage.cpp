/*
 * Carries out the storage operations as requests to an object store. Names go through addressOf(),
 * which throws on a malformed one before a request is made with it. Each listing, removal, rename
 * or size query makes a client of its own, so these calls share no client state.
 */
#include "workflow/storage/ObjectStorage.h"

#include "exceptions/Exception.h"
#include "objectstore/StoreClient.h"
#include "workflow/storage/ObjectStream.h"
#include "workflow/storage/UploadTarget.h"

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

std::unique_ptr<SourceStream> ObjectStorage::openForReading(const std::string& name) const {
    return std::make_unique<ObjectStream>(settings_, addressOf(name));
}

// An object key needs no folder made beforehand, so `makeFolder` has no effect here.
std::unique_ptr<WriteTarget> ObjectStorage::create(const std::string& name, NewFile file) const {
    return std::make_unique<UploadTarget>(UploadTarget::Target{.settings = settings_,
                                                               .object = addressOf(name),
                                                               .shape = shape_,
                                                               .whileWaiting = whileWaiting_},
                                          std::move(file.filter));
}

std::vector<std::string> ObjectStorage::list(const std::string& prefix) const {
    const ObjectAddress address = addressOf(prefix);
    std::vector<std::string> names;
    // The client gives bare keys; each is made a full name again, bucket included, so that it can
    // be passed back to the other methods.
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
    // The copy comes first: if it throws, the removal is not attempted and `from` stays; if the
    // removal throws, the copy is already made.
    client.copy(addressOf(from), addressOf(to));
    client.remove(addressOf(from));
}

std::uint64_t ObjectStorage::sizeOf(const std::string& name) const {
    return StoreClient(settings_).head(addressOf(name)).size;
}

std::string ObjectStorage::versionKey(const std::string& name) {
    // The time is this machine's clock in milliseconds, read without asking the store.
    return "objet:" + name + "|" +
           std::to_string(QDateTime::currentDateTimeUtc().toMSecsSinceEpoch());
}
