#pragma once

#include "backupzip/codec/BackupSink.h"
#include "backupzip/codec/CompressionLevel.h"
#include "backupzip/codec/WriteTarget.h"
#include "backupzip/codec/ZstdCompressor.h"

#include <memory>
#include <optional>
#include <string>

// A sink that compresses the backup as it comes: one zstd frame with its
// content checksum, at the level of Zip by default, with a worker per core,
// into a target (WriteTarget): a .gbz through a temporary file beside it
// that is flushed to disk, or an upload.
class ZstdSink final : public BackupSink {
public:
    // A known `contentSize` goes into the frame header, and a different
    // amount written fails.
    struct Frame {
        std::optional<unsigned long long> contentSize{};
        int level = zipCompressionLevel;
    };

    // Creates the temporary file; throws std::system_error when it cannot
    // (a missing folder: no folder is made). A `filter` changes the
    // compressed bytes on their way into the file.
    explicit ZstdSink(std::string target,
                      std::optional<unsigned long long> contentSize = std::nullopt,
                      std::unique_ptr<ByteFilter> filter = {}, int level = zipCompressionLevel);
    ZstdSink(std::unique_ptr<WriteTarget> target, const Frame& frame);
    ~ZstdSink() override { abort(); }

    void write(const char* data, std::size_t size) override;
    void setTrailer(std::vector<char> trailer) override { trailer_ = std::move(trailer); }
    void commit() override;
    void abort() noexcept override;

private:
    // Declared after the target, the compressor goes first: it may still be
    // handing buffers over to the target's writer.
    struct Open {
        Open(std::unique_ptr<WriteTarget> target, const Frame& frame);
        std::unique_ptr<WriteTarget> target;
        ZstdCompressor compressor;
    };
    std::optional<Open> open_;
    std::vector<char> trailer_;
};
