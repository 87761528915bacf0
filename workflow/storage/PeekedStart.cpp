/*
 * Takes a first block of the input at construction, then hands it out from used_ on before read()
 * asks the input for more.
 */
#include "workflow/storage/PeekedStart.h"

#include <algorithm>
#include <utility>

PeekedStart::PeekedStart(Input input, std::size_t size) : input_(std::move(input)), start_(size) {
    start_.resize(input_(start_.data(), start_.size()));
    ended_ = start_.size() < size;
}

std::size_t PeekedStart::read(char* buffer, std::size_t size) {
    std::size_t count = std::min(size, start_.size() - used_);
    std::copy_n(start_.begin() + static_cast<std::ptrdiff_t>(used_), count, buffer);
    used_ += count;
    if (count < size && !ended_) {
        const std::size_t more = input_(buffer + count, size - count);
        // 10 asked with 4 left of the start: 6 are requested, and 5 given mean the end.
        ended_ = more < size - count;
        count += more;
    }
    return count;
}
