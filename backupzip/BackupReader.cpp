/*
 * Reads a backup as plain bytes, whether stored as is or compressed with zstd. For compressed
 * data, read() alternates refill() and decompression steps, and keeps unused input in pending_ for
 * the next call.
 */
#include "BackupReader.h"

#include <stdexcept>

BackupReader::BackupReader(const std::string& path, bool compressed)
    : file_(FileDescriptor::openForReading(path)) {
    if (compressed) {
        decompressor_.emplace();
        input_.resize(ZSTD_DStreamInSize());
    }
}

std::size_t BackupReader::read(char* buffer, std::size_t size) {
    if (!decompressor_)
        return file_.readFull(buffer, size);
    ZSTD_outBuffer output{buffer, size, 0};
    while (output.pos < output.size) {
        // After a step that filled the output, zstd may still hold decoded bytes, so it is called
        // again before new input is loaded.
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
    if (fileEnded_)
        return false;
    const std::size_t count = file_.readFull(input_.data(), input_.size());
    // A short block counts as the last one.
    fileEnded_ = count < input_.size();
    pending_ = {input_.data(), count, 0};
    return count > 0;
}
