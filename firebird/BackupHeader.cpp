#include "firebird/BackupHeader.h"

#include <fstream>
#include <map>

namespace {

// Record types and attribute numbers of gbak's backup format (burp.h).
constexpr unsigned char kRecBurp = 0;
constexpr unsigned char kRecPhysicalDb = 14;
constexpr unsigned char kAttEnd = 0;
constexpr unsigned char kAttPageSize = 5;

// Both first records together hold a few numbers and at most a handful of
// texts of 255 bytes.
constexpr std::streamsize kHeaderLimit = 8192;

constexpr std::uint32_t kSmallestPage = 1024;
constexpr std::uint32_t kLargestPage = 65536;

using Attributes = std::map<unsigned char, std::string_view>;

// The attributes of the record of `type` at the start of `rest`, which is
// moved past it; nothing when the record is of another type or cut short.
std::optional<Attributes> takeRecord(std::string_view& rest, unsigned char type) {
    if (rest.empty() || static_cast<unsigned char>(rest[0]) != type)
        return std::nullopt;
    rest.remove_prefix(1);
    Attributes attributes;
    while (!rest.empty()) {
        const auto number = static_cast<unsigned char>(rest[0]);
        rest.remove_prefix(1);
        if (number == kAttEnd)
            return attributes;
        if (rest.empty())
            return std::nullopt;
        const auto length = static_cast<unsigned char>(rest[0]);
        rest.remove_prefix(1);
        if (rest.size() < length)
            return std::nullopt;
        attributes[number] = rest.substr(0, length);
        rest.remove_prefix(length);
    }
    return std::nullopt;
}

std::optional<std::uint32_t> lowByteFirst(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > sizeof(std::uint32_t))
        return std::nullopt;
    std::uint32_t value = 0;
    for (size_t i = bytes.size(); i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

bool isPageSize(std::uint32_t size) {
    return size >= kSmallestPage && size <= kLargestPage && (size & (size - 1)) == 0;
}

} // namespace

std::optional<std::uint32_t> BackupHeader::pageSize(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string start(static_cast<size_t>(kHeaderLimit), '\0');
    file.read(start.data(), kHeaderLimit);
    start.resize(static_cast<size_t>(file.gcount()));
    return pageSizeIn(start);
}

std::optional<std::uint32_t> BackupHeader::pageSizeIn(std::string_view start) {
    if (!takeRecord(start, kRecBurp))
        return std::nullopt;
    const auto database = takeRecord(start, kRecPhysicalDb);
    if (!database)
        return std::nullopt;
    const auto found = database->find(kAttPageSize);
    if (found == database->end())
        return std::nullopt;
    const auto size = lowByteFirst(found->second);
    if (!size || !isPageSize(*size))
        return std::nullopt;
    return size;
}
