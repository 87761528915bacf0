#pragma once

#include "backupzip/codec/AsyncWriter.h"
#include "backupzip/codec/ByteFilter.h"
#include "backupzip/codec/WriteTarget.h"
#include "objectstore/MultipartUpload.h"
#include "workflow/storage/UploadRecord.h"

#include <functional>
#include <memory>

// A new object of a store, uploaded as it comes (MultipartUpload) by the
// writer's thread, through a filter when one is given. The object appears
// only at commit(). The upload is marked on this machine while it goes on
// (UploadRecord): one that its abort cannot end, the store out of reach, is
// aborted by the next upload of the object.
class UploadTarget final : public WriteTarget {
public:
    struct Target {
        StoreSettings settings{};
        ObjectAddress object{};
        UploadShape shape{};
        // Runs while commit() waits for the upload's last parts; what it
        // throws aborts the upload (a stop of the operation).
        std::function<void()> whileWaiting{};
    };

    // Aborts the uploads of the object that runs of this machine left, then
    // starts the upload. Throws ObjectStoreError.
    UploadTarget(const Target& target, std::unique_ptr<ByteFilter> filter);
    ~UploadTarget() override { abort(); }

    AsyncWriter& writer() noexcept override { return writer_; }
    void commit() override;
    void abort() noexcept override;

private:
    // In the order they are made; they go in the reverse order: the
    // writer's thread stops before the upload goes.
    std::unique_ptr<ByteFilter> filter_;
    MultipartUpload upload_;
    UploadRecord record_;
    AsyncWriter writer_;
    std::function<void()> whileWaiting_;
    bool closed_ = false;
};
