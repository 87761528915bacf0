#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

// Bytes read once from their start, whose first bytes are read ahead so
// that they can be looked at (an age header, zstd's magic number, gbak's
// page size) before anything is handed on: read() gives them back first,
// then the rest of the input. The input is not asked again once it has
// given fewer bytes than asked, its end.
class PeekedStart {
public:
    // Fills `buffer` with up to `size` bytes; fewer only at the end.
    using Input = std::function<std::size_t(char* buffer, std::size_t size)>;

    // Reads up to `size` bytes of `input` now. Throws what `input` throws.
    PeekedStart(Input input, std::size_t size);

    // The first bytes, fewer than asked when the input ended there.
    std::span<const char> start() const noexcept { return {start_.data(), start_.size()}; }
    // Fills `buffer` with up to `size` bytes: what is left of the start,
    // then the input's; fewer only at the end. Throws what `input` throws.
    std::size_t read(char* buffer, std::size_t size);

private:
    Input input_;
    std::vector<char> start_;
    std::size_t used_ = 0;
    bool ended_;
};
