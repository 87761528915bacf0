#include "workflow/storage/ObjectStream.h"

#include "objectstore/StoreClient.h"
#include "workflow/storage/GbzFormat.h"
#include "workflow/storage/NbzFormat.h"

#include <algorithm>

namespace {

// Ranges of `object` by `client`; a range that cannot be read reads as a
// damaged end: nothing found there.
TrailingFrame::ReadAt rangesOf(StoreClient& client, const ObjectAddress& object) {
    return [&client, &object](char* buffer, std::size_t count, std::uint64_t offset) {
        try {
            const std::string bytes = client.range(object, offset, count);
            if (bytes.size() != count)
                return false;
            std::copy(bytes.begin(), bytes.end(), buffer);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
}

} // namespace

std::optional<BackupContents> ObjectStream::contents() const {
    StoreClient client(settings_);
    return GbzFormat::contentsOf(download_.size(), rangesOf(client, object_));
}

std::optional<PageBackupFacts> ObjectStream::pageFacts() const {
    StoreClient client(settings_);
    return NbzFormat::factsOf(download_.size(), rangesOf(client, object_));
}
