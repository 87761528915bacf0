/*
 * Attaches to the database, asks for its allocated pages and page size in one request, and
 * multiplies them: 1000 pages of 8192 bytes give 8192000. The attachment lasts for this one
 * question. Errors from attaching or asking end as an empty result, so callers need no handler.
 */
#include "firebird/DatabaseSize.h"

#include "firebird/DatabaseAttachment.h"
#include "firebird/DatabaseInfoReply.h"

#include <exception>
#include <vector>

namespace {

// Pages allocated times the page size, from the reply to both items.
std::optional<std::uint64_t> sizeFrom(const std::vector<char>& reply) {
    const std::optional<DatabaseInfoReply> parsed =
        DatabaseInfoReply::parse(reply.data(), reply.size());
    if (!parsed)
        return std::nullopt;
    // A missing item becomes 0 and is refused with a real 0 below, so a size of zero bytes is
    // never reported.
    const std::uint64_t pages = parsed->number(isc_info_allocation).value_or(0);
    const std::uint64_t pageSize = parsed->number(isc_info_page_size).value_or(0);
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
        return sizeFrom(reply);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
