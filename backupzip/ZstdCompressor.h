#pragma once

#include "AsyncWriter.h"
#include "FileDescriptor.h"

#include <cstddef>
#include <memory>
#include <vector>
#include <zstd.h>

// One zstd compression context with its fixed input buffer; the output goes
// through the writer's fixed buffers. Memory does not follow the file size.
class ZstdCompressor {
public:
    ZstdCompressor(int level, int workers);
    ZstdCompressor(ZstdCompressor&&) noexcept = default;
    ZstdCompressor& operator=(ZstdCompressor&&) noexcept = default;
    ZstdCompressor(const ZstdCompressor&) = delete;
    ZstdCompressor& operator=(const ZstdCompressor&) = delete;
    ~ZstdCompressor() = default;

    // Writes the `size` bytes of `source` into `dest` as one checksummed
    // frame; `size` is ZSTD_CONTENTSIZE_UNKNOWN for a pipe.
    void compress(const FileDescriptor& source, unsigned long long size, AsyncWriter& dest);

private:
    struct Free {
        void operator()(ZSTD_CCtx* context) const noexcept { ZSTD_freeCCtx(context); }
    };
    std::unique_ptr<ZSTD_CCtx, Free> context_;
    std::vector<char> input_;
};
