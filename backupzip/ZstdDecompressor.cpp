#include "ZstdDecompressor.h"

#include "ZstdError.h"

#include <new>

ZstdDecompressor::ZstdDecompressor()
    : context_(ZSTD_createDCtx()), input_(ZSTD_DStreamInSize()), output_(ZSTD_DStreamOutSize()) {
    if (!context_)
        throw std::bad_alloc();
}

void ZstdDecompressor::decompress(const FileDescriptor& source, const FileDescriptor& dest) {
    // What the last call still expects; 0 only when a frame has just ended
    // and all of it has been written. An empty source never gets there.
    std::size_t expected = 1;
    bool end = false;
    while (!end) {
        const std::size_t count = source.readFull(input_.data(), input_.size());
        end = count < input_.size();
        ZSTD_inBuffer input{input_.data(), count, 0};
        bool outputFull = false;
        while (input.pos < input.size || (outputFull && expected != 0)) {
            ZSTD_outBuffer output{output_.data(), output_.size(), 0};
            expected = checkZstd(ZSTD_decompressStream(context_.get(), &output, &input));
            dest.writeAll(output_.data(), output.pos);
            outputFull = output.pos == output.size;
        }
    }
    if (expected != 0)
        throw std::runtime_error("the compressed file ends inside a frame");
}
