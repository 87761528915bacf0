#pragma once

#include "FileDescriptor.h"

#include <cstddef>
#include <memory>
#include <vector>
#include <zstd.h>

// One zstd compression context with its fixed input and output buffers:
// whatever the size of the file, memory stays the same.
class ZstdCompressor {
public:
    ZstdCompressor(int level, int workers);
    ZstdCompressor(ZstdCompressor&&) noexcept = default;
    ZstdCompressor& operator=(ZstdCompressor&&) noexcept = default;
    ZstdCompressor(const ZstdCompressor&) = delete;
    ZstdCompressor& operator=(const ZstdCompressor&) = delete;
    ~ZstdCompressor() = default;

    // Writes the `size` bytes of `source` into `dest` as one checksummed frame.
    void compress(const FileDescriptor& source, std::size_t size, const FileDescriptor& dest);

private:
    struct Free {
        void operator()(ZSTD_CCtx* context) const noexcept { ZSTD_freeCCtx(context); }
    };
    std::unique_ptr<ZSTD_CCtx, Free> context_;
    std::vector<char> input_;
    std::vector<char> output_;
};
