#pragma once

#include "backupzip/codec/BackupSink.h"
#include "backupzip/codec/CompressionLevel.h"
#include "backupzip/codec/TemporaryFile.h"
#include "backupzip/codec/ZstdCompressor.h"

#include <optional>
#include <string>

// A sink that compresses the backup as it comes into a .gbz file: one zstd
// frame with its content checksum, at the level of Zip, with a worker per
// core, through a temporary file beside the target that is flushed to disk.
class ZstdSink final : public BackupSink {
public:
    // Creates the temporary file; throws std::system_error when it cannot
    // (a missing folder: no folder is made). A known `contentSize` goes into
    // the frame header, and a different amount written fails.
    // A `filter` changes the compressed bytes on their way into the file.
    explicit ZstdSink(std::string target,
                      std::optional<unsigned long long> contentSize = std::nullopt,
                      std::unique_ptr<ByteFilter> filter = {}, int level = zipCompressionLevel);
    ~ZstdSink() override = default;

    void write(const char* data, std::size_t size) override;
    void setTrailer(std::vector<char> trailer) override { trailer_ = std::move(trailer); }
    void commit() override;
    void abort() noexcept override;

private:
    // Declared after the file, the compressor goes first: it may still be
    // handing buffers over to the file's writer.
    struct Open {
        Open(std::string target, unsigned long long contentSize, std::unique_ptr<ByteFilter> filter,
             int level);
        TemporaryFile file;
        ZstdCompressor compressor;
    };
    std::optional<Open> open_;
    std::vector<char> trailer_;
};
