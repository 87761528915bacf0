#include "backupzip/codec/ZstdCompressor.h"

#include "backupzip/codec/ZstdError.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The input each worker compresses at a time. zstd keeps about five jobs of
// input and one of output per worker in memory: 2 MiB, a quarter of zstd's
// own choice at level 3, takes a third of the memory for a file hardly larger
// and no loss of speed (bench/zip/README.md).
constexpr int jobSize = 2 << 20;

ZSTD_outBuffer outBuffer(std::span<char> buffer) {
    return {buffer.data(), buffer.size(), 0};
}

} // namespace

ZstdCompressor::ZstdCompressor(AsyncWriter& dest, int level, int workers,
                               unsigned long long contentSize)
    : dest_(dest), context_(ZSTD_createCCtx()), output_(outBuffer(dest.firstBuffer())) {
    if (!context_)
        throw std::bad_alloc();
    checkZstd(ZSTD_CCtx_setParameter(context_.get(), ZSTD_c_compressionLevel, level));
    checkZstd(ZSTD_CCtx_setParameter(context_.get(), ZSTD_c_checksumFlag, 1));
    // A libzstd built without threads refuses workers and their job size; it
    // still compresses.
    ZSTD_CCtx_setParameter(context_.get(), ZSTD_c_nbWorkers, workers);
    ZSTD_CCtx_setParameter(context_.get(), ZSTD_c_jobSize, jobSize);
    // A known size lets zstd fit its window to small files, and a file that
    // changes while it is read fails instead of slipping by.
    checkZstd(ZSTD_CCtx_setPledgedSrcSize(context_.get(), contentSize));
}

void ZstdCompressor::compress(const char* data, std::size_t size) {
    ZSTD_inBuffer input{data, size, 0};
    while (input.pos < input.size)
        step(input, ZSTD_e_continue);
}

void ZstdCompressor::end() {
    ZSTD_inBuffer input{nullptr, 0, 0};
    while (step(input, ZSTD_e_end) != 0) {
    }
    output_ = outBuffer(dest_.handOver(output_.pos));
}

void ZstdCompressor::raw(const char* data, std::size_t size) {
    if (size == 0)
        return;
    while (size > 0) {
        const std::size_t room = output_.size - output_.pos;
        const std::size_t part = std::min(room, size);
        std::memcpy(static_cast<char*>(output_.dst) + output_.pos, data, part);
        output_.pos += part;
        data += part;
        size -= part;
        if (output_.pos == output_.size)
            output_ = outBuffer(dest_.handOver(output_.pos));
    }
    output_ = outBuffer(dest_.handOver(output_.pos));
}

std::size_t ZstdCompressor::step(ZSTD_inBuffer& input, ZSTD_EndDirective mode) {
    const std::size_t left =
        checkZstd(ZSTD_compressStream2(context_.get(), &output_, &input, mode));
    if (output_.pos == output_.size)
        output_ = outBuffer(dest_.handOver(output_.pos));
    return left;
}
