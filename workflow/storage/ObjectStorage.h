#pragma once

#include "objectstore/MultipartUpload.h"
#include "objectstore/StoreSettings.h"
#include "workflow/storage/BackupStorage.h"

#include <functional>

// The backups kept in an S3-compatible object store, named
// "s3://bucket/key". A new backup is uploaded as it comes and appears only
// once complete (UploadTarget); a rename is a copy then a removal, as the store has no
// rename. Failures are ObjectStoreError, a name that is no object's
// Exception.
class ObjectStorage final : public BackupStorage {
public:
    // `whileWaiting` runs while a new backup waits for the end of its
    // upload; what it throws aborts the upload.
    explicit ObjectStorage(StoreSettings settings, std::function<void()> whileWaiting = {},
                           UploadShape shape = {})
        : settings_(std::move(settings)), whileWaiting_(std::move(whileWaiting)), shape_(shape) {}

    // Read as a stream, its end by ranges (ObjectStream).
    std::unique_ptr<SourceStream> openForReading(const std::string& name) const override;
    std::unique_ptr<WriteTarget> create(const std::string& name, NewFile file) const override;
    // The objects whose keys begin with the key of `prefix` and have no
    // "/" after it, every page of the listing.
    std::vector<std::string> list(const std::string& prefix) const override;
    void remove(const std::string& name) const override;
    void rename(const std::string& from, const std::string& to) const override;
    bool sameBackup(const std::string& name, const std::string& other) const override {
        return name == other;
    }
    std::uint64_t sizeOf(const std::string& name) const override;

    // An object's name says nothing of its version: each key is new (the
    // time it is asked), so that what the object holds is never taken for
    // what it held before.
    static std::string versionKey(const std::string& name);

private:
    StoreSettings settings_;
    std::function<void()> whileWaiting_;
    UploadShape shape_;
};
