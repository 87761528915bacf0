#pragma once

#include <cstddef>
#include <string>
#include <system_error>
#include <zstd.h>
#include <zstd_errors.h>

// zstd's error codes as an error category, so that a zstd failure is a
// std::system_error like any other and its code().message() is zstd's own
// text ("Restored data doesn't match checksum").
class ZstdCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "zstd"; }
    std::string message(int code) const override {
        return ZSTD_getErrorString(static_cast<ZSTD_ErrorCode>(code));
    }
};

inline const std::error_category& zstdCategory() noexcept {
    static const ZstdCategory category;
    return category;
}

// Turns a zstd result code into a value or a thrown std::system_error.
inline std::size_t checkZstd(std::size_t result) {
    if (ZSTD_isError(result))
        throw std::system_error(static_cast<int>(ZSTD_getErrorCode(result)), zstdCategory());
    return result;
}
