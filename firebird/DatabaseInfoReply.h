#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

// The reply of isc_database_info: items of one byte, each followed by the
// length of its value in two bytes and the value, up to isc_info_end.
class DatabaseInfoReply {
public:
    // Nothing when an item's value runs past the end of the reply.
    static std::optional<DatabaseInfoReply> parse(const char* reply, std::size_t size);

    // The value's bytes; nothing when the reply does not hold the item.
    std::optional<std::string> value(char item) const;
    // The value read as the unsigned number it holds (lowest byte first);
    // nothing when the reply does not hold the item.
    std::optional<std::uint64_t> number(char item) const;

private:
    std::map<char, std::string> values_;
};
