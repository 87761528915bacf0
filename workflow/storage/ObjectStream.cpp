#include "workflow/storage/ObjectStream.h"

#include "objectstore/StoreClient.h"
#include "workflow/storage/GbzFormat.h"

#include <algorithm>

std::optional<BackupContents> ObjectStream::contents() const {
    StoreClient client(settings_);
    return GbzFormat::contentsOf(
        download_.size(), [&](char* buffer, std::size_t count, std::uint64_t offset) {
            try {
                const std::string bytes = client.range(object_, offset, count);
                if (bytes.size() != count)
                    return false;
                std::copy(bytes.begin(), bytes.end(), buffer);
                return true;
            } catch (const std::exception&) {
                return false;
            }
        });
}
