// Any bytes as the reply buffer of a line query: either a line read wholly
// from inside the buffer, or the client error; nothing read past the buffer.
#include "EIBClientError.h"
#include "LineReply.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* buffer = reinterpret_cast<const char*>(data);
    try {
        const LineReply line = LineReply::parse(buffer, size);
        const std::size_t length = line.text.size();
        const bool wellFormed = length + 4 <= size && data[0] == 62 &&
                                (data[1] | data[2] << 8) == int(length) &&
                                std::memcmp(line.text.data(), buffer + 3, length) == 0 &&
                                data[3 + length] == 1 && line.end == (length == 0);
        if (!wellFormed)
            __builtin_trap();
    } catch (const EIBClientError& error) {
        if (std::strcmp(error.what(), "Unexpected Output buffer value") != 0)
            __builtin_trap();
    }
    return 0;
}
