/*
 * Sorts each backup name by one test, isObject(), and sends it to the code for object stores or to
 * the code for local files. For an object, forName() goes furthest: it checks the form of the
 * name, loads the settings, asks the store for access, and only then builds the storage. sizeOf()
 * goes without the checks of form and access, and the other questions load no settings. No state
 * is kept here, so each call that needs settings loads them again.
 */
#include "workflow/storage/StorageChoice.h"

#include "exceptions/Exception.h"
#include "objectstore/AwsConfig.h"
#include "objectstore/ObjectAddress.h"
#include "objectstore/StoreClient.h"
#include "workflow/storage/LocalStorage.h"
#include "workflow/storage/ObjectStorage.h"

#include <algorithm>
#include <cctype>

namespace {

// The longest key the S3 API takes, in bytes.
constexpr std::size_t longestKey = 1024;

// std::isalnum is undefined for a negative value, which a plain char may hold for a byte above
// 0x7F.
bool isAlnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// Letters, digits, dots, hyphens and, for the oldest buckets of AWS,
// underscores; within the 3 to 255 characters any store takes, starting and
// ending with a letter or a digit. Nothing else goes into a URL as it is.
bool isBucketName(const std::string& bucket) {
    // The size is tested first: front() and back() may not be called on an empty string.
    return bucket.size() >= 3 && bucket.size() <= 255 && isAlnum(bucket.front()) &&
           isAlnum(bucket.back()) && std::all_of(bucket.begin(), bucket.end(), [](char c) {
               return isAlnum(c) || c == '.' || c == '-' || c == '_';
           });
}

// Why `address` names no object; empty when it names one.
std::string whyNoObject(const ObjectAddress& address) {
    const std::string& key = address.key;
    if (!isBucketName(address.bucket))
        return "« " + address.bucket +
               " » n'est pas un nom de compartiment : de 3 à 255 lettres, chiffres, points, tirets "
               "ou soulignés, qui commencent et finissent par une lettre ou un chiffre";
    if (key.empty())
        return "l'adresse ne nomme aucun objet du compartiment " + address.bucket;
    if (key.ends_with('/'))
        return "l'adresse nomme un dossier, pas un objet : ajoutez le nom du fichier";
    // size() counts bytes, not characters: 1024 pass, and an "é" in UTF-8 takes two of them.
    if (key.size() > longestKey)
        return "le nom de l'objet dépasse les " + std::to_string(longestKey) +
               " octets qu'un stockage objet accepte";
    // Without the cast, the bytes of an accented letter could be negative, so below 0x20, and be
    // refused as control characters.
    if (std::any_of(key.begin(), key.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return "le nom de l'objet contient un caractère de contrôle";
    return {};
}

bool isObject(const std::string& name) {
    return ObjectAddress::isObject(name);
}

StoreSettings settingsFor(const StoreOptions& options) {
    StoreSettings settings = AwsConfig::load(options.endpoint);
    settings.limitRate = options.limitRate;
    return settings;
}

} // namespace

namespace StorageChoice {

void refuseBadName(const std::string& name) {
    if (!isObject(name))
        return;
    const std::optional<ObjectAddress> address = ObjectAddress::parse(name);
    const std::string why = address ? whyNoObject(*address) : "il manque le compartiment";
    if (!why.empty())
        throw Exception("Adresse de stockage objet invalide : " + name + " : " + why +
                        " (attendu : s3://compartiment/nom)");
}

std::unique_ptr<BackupStorage> forName(const std::string& name, const StoreOptions& options,
                                       std::function<void()> whileWaiting) {
    if (!isObject(name))
        return std::make_unique<LocalStorage>();
    refuseBadName(name);
    StoreSettings settings = settingsFor(options);
    // The address can be dereferenced: refuseBadName() has thrown for a name that does not parse.
    // This client is gone before the settings are moved from below.
    StoreClient(settings).checkAccess(*ObjectAddress::parse(name));
    return std::make_unique<ObjectStorage>(std::move(settings), std::move(whileWaiting));
}

std::uint64_t sizeOf(const std::string& name, const StoreOptions& options) noexcept {
    try {
        if (!isObject(name))
            return LocalStorage().sizeOf(name);
        return ObjectStorage(settingsFor(options)).sizeOf(name);
    } catch (...) {
        // An empty backup gives 0 too, so a caller cannot tell it from a failure.
        return 0;
    }
}

std::string fullName(const std::string& name) {
    return isObject(name) ? name : LocalStorage::fullName(name);
}

std::optional<std::string> folderOf(const std::string& name) {
    if (isObject(name))
        return std::nullopt;
    return LocalStorage::folderOf(name);
}

std::string versionKeyOf(const std::string& name) {
    return isObject(name) ? ObjectStorage::versionKey(name) : LocalStorage::versionKey(name);
}

} // namespace StorageChoice
