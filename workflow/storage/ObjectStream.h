#pragma once

#include "objectstore/ObjectDownload.h"
#include "workflow/storage/SourceStream.h"

// A backup kept in an object store, read as a stream (ObjectDownload).
class ObjectStream final : public SourceStream {
public:
    // Throws ObjectStoreError (a missing object, a refused key...).
    ObjectStream(const StoreSettings& settings, const ObjectAddress& object)
        : settings_(settings), object_(object), download_(settings, object) {}

    std::size_t read(char* buffer, std::size_t size, const WaitHook& whileWaiting) override {
        return download_.read(buffer, size, whileWaiting);
    }
    bool isPipe() const override { return false; }
    // Read from the object's end, with two ranges.
    std::optional<BackupContents> contents() const override;
    std::optional<PageBackupFacts> pageFacts() const override;
    std::unique_ptr<SourceStream> again() const override {
        return std::make_unique<ObjectStream>(settings_, object_);
    }

private:
    StoreSettings settings_;
    ObjectAddress object_;
    ObjectDownload download_;
};
