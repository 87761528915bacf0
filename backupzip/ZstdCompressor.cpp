#include "ZstdCompressor.h"

#include "ZstdError.h"

#include <new>

namespace {

// The input each worker compresses at a time. zstd's own choice at level 3
// is 8 MiB, and it keeps about five such jobs of input and one of output per
// worker in memory: 55 MB with 2 workers. With 2 MiB that is 18 MB, for a
// file 0.03% larger and no loss of speed (a 329 MB backup, bench/e2e).
constexpr int jobSize = 2 << 20;

ZSTD_outBuffer outBuffer(std::span<char> buffer) {
    return {buffer.data(), buffer.size(), 0};
}

} // namespace

ZstdCompressor::ZstdCompressor(int level, int workers)
    : context_(ZSTD_createCCtx()), input_(ZSTD_CStreamInSize()) {
    if (!context_)
        throw std::bad_alloc();
    checkZstd(ZSTD_CCtx_setParameter(context_.get(), ZSTD_c_compressionLevel, level));
    checkZstd(ZSTD_CCtx_setParameter(context_.get(), ZSTD_c_checksumFlag, 1));
    // A libzstd built without threads refuses workers and their job size; it
    // still compresses.
    ZSTD_CCtx_setParameter(context_.get(), ZSTD_c_nbWorkers, workers);
    ZSTD_CCtx_setParameter(context_.get(), ZSTD_c_jobSize, jobSize);
}

void ZstdCompressor::compress(const FileDescriptor& source, unsigned long long size,
                              AsyncWriter& dest) {
    // The size in the frame header lets zstd fit its window to small files,
    // and a file that changes while it is read fails instead of slipping by.
    checkZstd(ZSTD_CCtx_setPledgedSrcSize(context_.get(), size));
    ZSTD_outBuffer output = outBuffer(dest.firstBuffer());
    bool last = false;
    while (!last) {
        const std::size_t count = source.readFull(input_.data(), input_.size());
        last = count < input_.size();
        const ZSTD_EndDirective mode = last ? ZSTD_e_end : ZSTD_e_continue;
        ZSTD_inBuffer input{input_.data(), count, 0};
        bool done = false;
        while (!done) {
            const std::size_t left =
                checkZstd(ZSTD_compressStream2(context_.get(), &output, &input, mode));
            if (output.pos == output.size)
                output = outBuffer(dest.handOver(output.pos));
            done = last ? left == 0 : input.pos == input.size;
        }
    }
    dest.handOver(output.pos);
}
