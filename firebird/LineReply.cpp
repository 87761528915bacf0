#include "LineReply.h"

#include "EIBClientError.h"

namespace {

constexpr char kInfoSvcLine = 62;
constexpr char kInfoEnd = 1;
// The item code and the two length bytes.
constexpr std::size_t kHeaderSize = 3;

[[noreturn]] void unexpected() {
    throw EIBClientError("Unexpected Output buffer value");
}

} // namespace

LineReply LineReply::parse(const char* buffer, std::size_t size) {
    if (size < kHeaderSize + 1 || buffer[0] != kInfoSvcLine)
        unexpected();
    const std::size_t length = static_cast<unsigned char>(buffer[1]) |
                               static_cast<std::size_t>(static_cast<unsigned char>(buffer[2])) << 8;
    const std::size_t endPosition = kHeaderSize + length;
    if (endPosition >= size || buffer[endPosition] != kInfoEnd)
        unexpected();
    return {std::string(buffer + kHeaderSize, length), length == 0};
}
