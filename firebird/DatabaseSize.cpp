#include "DatabaseSize.h"

#include "DatabaseAttachment.h"

#include <exception>
#include <vector>

namespace {

std::uint64_t number(const char* bytes, std::size_t length) {
    std::uint64_t value = 0;
    for (std::size_t i = length; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// Pages allocated times the page size, from the reply to both items.
std::optional<std::uint64_t> sizeFrom(const char* reply, std::size_t size) {
    std::uint64_t pages = 0;
    std::uint64_t pageSize = 0;
    for (std::size_t at = 0; at + 3 <= size && reply[at] != isc_info_end;) {
        const char item = reply[at];
        const std::size_t length = number(reply + at + 1, 2);
        if (at + 3 + length > size)
            return std::nullopt;
        const std::uint64_t value = number(reply + at + 3, length);
        if (item == isc_info_allocation)
            pages = value;
        else if (item == isc_info_page_size)
            pageSize = value;
        at += 3 + length;
    }
    if (pages == 0 || pageSize == 0)
        return std::nullopt;
    return pages * pageSize;
}

} // namespace

std::optional<std::uint64_t> DatabaseSize::bytes(const ServiceLogin& login,
                                                 const std::string& database) noexcept {
    try {
        DatabaseAttachment attachment(login, database);
        const std::vector<char> reply =
            attachment.info({isc_info_allocation, isc_info_page_size, isc_info_end}, 64);
        return sizeFrom(reply.data(), reply.size());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
