#pragma once

#include "backupzip/codec/AsyncWriter.h"
#include "files/FileDescriptor.h"

#include <memory>
#include <vector>
#include <zstd.h>

// One zstd decompression context with its fixed input buffer; the output
// goes through the writer's fixed buffers.
class ZstdDecompressor {
public:
    ZstdDecompressor();
    ZstdDecompressor(ZstdDecompressor&&) noexcept = default;
    ZstdDecompressor& operator=(ZstdDecompressor&&) noexcept = default;
    ZstdDecompressor(const ZstdDecompressor&) = delete;
    ZstdDecompressor& operator=(const ZstdDecompressor&) = delete;
    ~ZstdDecompressor() = default;

    // Decodes every frame of `source` into `dest`, checking each checksum.
    // Frames with a window of up to 2 GiB are taken. Throws when the source
    // is empty, ends inside a frame or does not decode, or when the memory
    // for a frame's window cannot be had.
    void decompress(const FileDescriptor& source, AsyncWriter& dest);
    // One step of decoding from `input` into `output`; returns what zstd
    // still expects of the frame (0 between frames). Throws when the input
    // does not decode.
    std::size_t step(ZSTD_outBuffer& output, ZSTD_inBuffer& input);

private:
    struct Free {
        void operator()(ZSTD_DCtx* context) const noexcept { ZSTD_freeDCtx(context); }
    };
    std::unique_ptr<ZSTD_DCtx, Free> context_;
    std::vector<char> input_;
};
