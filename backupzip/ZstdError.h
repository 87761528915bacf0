#pragma once

#include <cstddef>
#include <stdexcept>
#include <zstd.h>

// Turns a zstd result code into a value or a thrown error.
inline std::size_t checkZstd(std::size_t result) {
    if (ZSTD_isError(result))
        throw std::runtime_error(ZSTD_getErrorName(result));
    return result;
}
