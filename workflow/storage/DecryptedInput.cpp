/*
 * Serves plain bytes out of decrypted_, refilling it from one encrypted chunk of up to 64 KiB at a
 * time until the caller's buffer is full or the file ends.
 */
#include "workflow/storage/DecryptedInput.h"

#include <algorithm>

namespace {

// The encrypted bytes read at a time.
constexpr std::size_t chunkSize = 64 * 1024;

} // namespace

std::size_t DecryptedInput::read(char* buffer, std::size_t size) {
    std::size_t count = 0;
    while (count < size) {
        if (used_ == decrypted_.size()) {
            if (ended_)
                break;
            decryptMore();
            // A chunk can decrypt to nothing, so the loop tests again before copying.
            continue;
        }
        const std::size_t part = std::min(size - count, decrypted_.size() - used_);
        std::copy_n(decrypted_.begin() + static_cast<std::ptrdiff_t>(used_), part, buffer + count);
        used_ += part;
        count += part;
    }
    return count;
}

void DecryptedInput::decryptMore() {
    decrypted_.clear();
    used_ = 0;
    chunk_.resize(chunkSize);
    chunk_.resize(input_(chunk_.data(), chunk_.size()));
    decryptor_.feed(chunk_.data(), chunk_.size(), decrypted_);
    // A short chunk is the end of the file; finish() may still add plain bytes.
    if (chunk_.size() < chunkSize) {
        decryptor_.finish(decrypted_);
        ended_ = true;
    }
}
