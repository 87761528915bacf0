#pragma once

#include "objectstore/ObjectDownload.h"
#include "objectstore/StoreClient.h"
#include "workflow/storage/SourceStream.h"

#include <optional>

// A backup kept in an object store, read as a stream (ObjectDownload), and
// at given places by ranges of the object.
class ObjectStream final : public SourceStream {
public:
    // Throws ObjectStoreError (a missing object, a refused key...).
    ObjectStream(const StoreSettings& settings, const ObjectAddress& object)
        : settings_(settings), object_(object), download_(settings, object) {}

    std::size_t read(char* buffer, std::size_t size, const WaitHook& whileWaiting) override {
        return download_.read(buffer, size, whileWaiting);
    }
    bool isPipe() const override { return false; }
    std::optional<std::uint64_t> size() const override { return download_.size(); }
    // A range that cannot be read reads as nothing there.
    bool readAt(char* buffer, std::size_t count, std::uint64_t offset) const override;
    std::unique_ptr<SourceStream> again() const override {
        return std::make_unique<ObjectStream>(settings_, object_);
    }

private:
    StoreSettings settings_;
    ObjectAddress object_;
    ObjectDownload download_;
    // Made at the first range, kept for the next ones.
    mutable std::optional<StoreClient> ranges_;
};
