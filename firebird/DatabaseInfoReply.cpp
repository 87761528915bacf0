/*
 * Splits a reply of isc_database_info into a map from item byte to raw value, which value() and
 * number() then look up. Values stay undecoded until number() is asked for one.
 */
#include "firebird/DatabaseInfoReply.h"

#include <ibase.h>

namespace {

// Bytes of a number, lowest first, as every length and number of a reply.
std::uint64_t numberOf(const char* bytes, std::size_t length) {
    std::uint64_t value = 0;
    // Starts at the highest byte: 00 20 gives 0x20, then 0x2000, which is 8192. No bytes give 0.
    for (std::size_t i = length; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

} // namespace

std::optional<DatabaseInfoReply> DatabaseInfoReply::parse(const char* reply, std::size_t size) {
    DatabaseInfoReply parsed;
    // Three bytes are an item and its length. A reply that ends without isc_info_end is accepted,
    // and an item that comes twice keeps its later value.
    for (std::size_t at = 0; at + 3 <= size && reply[at] != isc_info_end;) {
        const std::size_t length = numberOf(reply + at + 1, 2);
        if (at + 3 + length > size)
            return std::nullopt;
        parsed.values_[reply[at]] = std::string(reply + at + 3, length);
        at += 3 + length;
    }
    return parsed;
}

std::optional<std::string> DatabaseInfoReply::value(char item) const {
    const auto found = values_.find(item);
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::uint64_t> DatabaseInfoReply::number(char item) const {
    const std::optional<std::string> bytes = value(item);
    if (!bytes)
        return std::nullopt;
    return numberOf(bytes->data(), bytes->size());
}
