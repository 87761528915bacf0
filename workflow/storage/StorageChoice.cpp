#include "workflow/storage/StorageChoice.h"

#include "objectstore/AwsConfig.h"
#include "objectstore/ObjectAddress.h"
#include "objectstore/StoreClient.h"
#include "workflow/storage/LocalStorage.h"
#include "workflow/storage/ObjectStorage.h"

#include <filesystem>

namespace StorageChoice {

bool isObject(const std::string& name) {
    return ObjectAddress::isObject(name);
}

std::unique_ptr<BackupStorage> forName(const std::string& name, BackupKeys keys,
                                       const StoreOptions& options,
                                       std::function<void()> whileWaiting) {
    if (!isObject(name))
        return std::make_unique<LocalStorage>(std::move(keys));
    StoreSettings settings = AwsConfig::load(options.endpoint);
    settings.limitRate = options.limitRate;
    return std::make_unique<ObjectStorage>(std::move(settings), std::move(keys),
                                           std::move(whileWaiting));
}

std::uint64_t sizeOf(const std::string& name, const StoreOptions& options) noexcept {
    try {
        if (!isObject(name))
            return std::filesystem::file_size(name);
        StoreSettings settings = AwsConfig::load(options.endpoint);
        return StoreClient(settings).head(*ObjectAddress::parse(name)).size;
    } catch (...) {
        return 0;
    }
}

} // namespace StorageChoice
