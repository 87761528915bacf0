/*
 * Hands out the plain bytes of a backup, straight from the input or through zstd. What one read
 * leaves over, in pending_ or inside zstd, is kept for the next.
 */
#include "backupzip/codec/BackupReader.h"

#include <stdexcept>
#include <utility>

BackupReader::BackupReader(Input input, bool compressed) : input_(std::move(input)) {
    if (compressed) {
        decompressor_.emplace();
        buffer_.resize(ZSTD_DStreamInSize());
    }
}

std::size_t BackupReader::read(char* buffer, std::size_t size) {
    if (!decompressor_)
        return input_(buffer, size);
    ZSTD_outBuffer output{buffer, size, 0};
    while (output.pos < output.size) {
        // After a full output, step runs again before refill, even with no input left, or decoded
        // bytes still held by zstd would be lost at the end of the file.
        if (pending_.pos == pending_.size && !outputFull_ && !refill())
            break;
        expected_ = decompressor_->step(output, pending_);
        outputFull_ = output.pos == output.size;
    }
    // zstd only asks for more input: it has no error of its own for input
    // that ends early.
    if (output.pos < output.size && expected_ != 0)
        throw std::runtime_error("Compressed data is truncated");
    return output.pos;
}

bool BackupReader::refill() {
    if (inputEnded_)
        return false;
    const std::size_t count = input_(buffer_.data(), buffer_.size());
    inputEnded_ = count < buffer_.size();
    pending_ = {buffer_.data(), count, 0};
    return count > 0;
}
