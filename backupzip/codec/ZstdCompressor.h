#pragma once

#include "backupzip/codec/AsyncWriter.h"

#include <cstddef>
#include <memory>
#include <zstd.h>

// One zstd compression context that writes one checksummed frame through the
// writer's fixed buffers, from input given in pieces of any size. Memory
// does not follow the file size.
class ZstdCompressor {
public:
    // `contentSize` goes into the frame header; ZSTD_CONTENTSIZE_UNKNOWN when
    // the size is not known beforehand.
    ZstdCompressor(AsyncWriter& dest, int level, int workers, unsigned long long contentSize);
    ZstdCompressor(const ZstdCompressor&) = delete;
    ZstdCompressor& operator=(const ZstdCompressor&) = delete;
    ~ZstdCompressor() = default;

    void compress(const char* data, std::size_t size);
    // Ends the frame and hands everything over to the writer.
    void end();
    // After end(): bytes handed over to the writer as they are.
    void raw(const char* data, std::size_t size);

private:
    // One call of zstd; returns what it has still to flush.
    std::size_t step(ZSTD_inBuffer& input, ZSTD_EndDirective mode);

    struct Free {
        void operator()(ZSTD_CCtx* context) const noexcept { ZSTD_freeCCtx(context); }
    };
    AsyncWriter& dest_;
    std::unique_ptr<ZSTD_CCtx, Free> context_;
    ZSTD_outBuffer output_;
};
