#include "backupzip/codec/ZstdDecompressor.h"

#include "backupzip/codec/ZstdError.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace {

// The largest window a frame may ask for: 2 GiB, as zstd --long=31 makes.
constexpr int windowLogMax = 31;

ZSTD_outBuffer outBuffer(std::span<char> buffer) {
    return {buffer.data(), buffer.size(), 0};
}

} // namespace

ZstdDecompressor::ZstdDecompressor() : context_(ZSTD_createDCtx()), input_(ZSTD_DStreamInSize()) {
    if (!context_)
        throw std::bad_alloc();
    // zstd refuses by default a frame whose window is over 128 MiB; the
    // command line makes frames with windows of up to 2 GiB (--long=31),
    // which its -d opens with the same option. The memory goes with the
    // frame: the window, or the frame's size when its header gives a smaller
    // one. When it cannot be had, zstd fails with "Allocation error : not
    // enough memory". A 32-bit build takes what its zstd can.
    const ZSTD_bounds bounds = ZSTD_dParam_getBounds(ZSTD_d_windowLogMax);
    checkZstd(bounds.error);
    checkZstd(ZSTD_DCtx_setParameter(context_.get(), ZSTD_d_windowLogMax,
                                     std::min(windowLogMax, bounds.upperBound)));
}

void ZstdDecompressor::decompress(const FileDescriptor& source, AsyncWriter& dest) {
    ZSTD_outBuffer output = outBuffer(dest.firstBuffer());
    // What the last call still expects; 0 only when a frame has just ended
    // and all of it has been written. An empty source never gets there.
    std::size_t expected = 1;
    bool end = false;
    while (!end) {
        const std::size_t count = source.readFull(input_.data(), input_.size());
        end = count < input_.size();
        ZSTD_inBuffer input{input_.data(), count, 0};
        // A full output buffer may leave decoded bytes inside the context.
        bool outputFull = false;
        while (input.pos < input.size || (outputFull && expected != 0)) {
            expected = step(output, input);
            outputFull = output.pos == output.size;
            if (outputFull)
                output = outBuffer(dest.handOver(output.pos));
        }
    }
    dest.handOver(output.pos);
    // The reason the user reads: zstd only asks for more input, it has no
    // error of its own for input that ends early.
    if (expected != 0)
        throw std::runtime_error("Compressed data is truncated");
}

std::size_t ZstdDecompressor::step(ZSTD_outBuffer& output, ZSTD_inBuffer& input) {
    return checkZstd(ZSTD_decompressStream(context_.get(), &output, &input));
}
