#pragma once

#include "backupzip/codec/AsyncWriter.h"
#include "backupzip/codec/BackupSink.h"
#include "backupzip/codec/ByteFilter.h"
#include "backupzip/codec/ZstdCompressor.h"
#include "objectstore/MultipartUpload.h"
#include "workflow/storage/UploadRecord.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A backup uploaded to an object store as it comes (MultipartUpload):
// compressed as ZstdSink does, or as it is, and encrypted by a filter when
// one is given. The object appears only at commit(). The upload is marked
// on this machine while it goes on (UploadRecord): one that its abort cannot
// end, the store out of reach, is aborted by the next upload of the object.
class ObjectSink final : public BackupSink {
public:
    struct Target {
        StoreSettings settings{};
        ObjectAddress object{};
        bool compressed = true;
        UploadShape shape{};
        // Runs while commit() waits for the upload's last parts; what it
        // throws aborts the upload (a stop of the operation).
        std::function<void()> whileWaiting{};
    };

    // Aborts the uploads of the object that runs of this machine left, then
    // starts the upload. Throws ObjectStoreError.
    ObjectSink(const Target& target, std::unique_ptr<ByteFilter> filter);
    ~ObjectSink() override { abort(); }

    void write(const char* data, std::size_t size) override;
    void setTrailer(std::vector<char> trailer) override;
    void commit() override;
    void abort() noexcept override;

private:
    // In the order they are made; they go in the reverse order: the
    // compressor, the writer's thread, then the upload.
    struct Open {
        Open(const Target& target, std::unique_ptr<ByteFilter> filter);
        // Bytes as they go into the object, through the filter.
        void pass(const char* data, std::size_t size);
        std::unique_ptr<ByteFilter> filter;
        MultipartUpload upload;
        UploadRecord record;
        std::vector<char> filtered{};
        std::optional<AsyncWriter> writer{};
        std::optional<ZstdCompressor> compressor{};
    };
    std::optional<Open> open_;
    std::vector<char> trailer_;
    std::function<void()> whileWaiting_;
};
