/*
 * Reads three facts from a database in a single request and turns them into a stamp that can be
 * compared later. read() attaches and asks, fromReply() takes the items apart, and siteFrom() digs
 * the machine's name out of the identity item. A stamp exists only when all three facts were
 * found, so comparisons never meet a half-filled one.
 */
#include "firebird/DatabaseStamp.h"

#include "firebird/DatabaseAttachment.h"
#include "firebird/DatabaseInfoReply.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <vector>

namespace {

// isc_info_db_id holds counted texts: the database's file as the server
// names it, then the server's machine, then what the layers of the
// connection add.
std::optional<std::string> siteFrom(const char* value, std::size_t length) {
    // The first byte counts the texts, and the machine's name is the second. With 2, 5 "/a.db", 4
    // "HOST", the loop steps from offset 1 to 7 and returns "host".
    if (length < 1 || static_cast<unsigned char>(value[0]) < 2)
        return std::nullopt;
    std::size_t at = 1;
    for (int text = 0; text < 2; ++text) {
        if (at >= length)
            return std::nullopt;
        const std::size_t size = static_cast<unsigned char>(value[at]);
        // A length byte that points past the value is refused before anything is read.
        if (at + 1 + size > length)
            return std::nullopt;
        if (text == 1) {
            std::string site(value + at + 1, size);
            // Lower case keeps a difference in case alone from making two sites unequal. tolower
            // needs the unsigned char, as a negative value is undefined for it.
            std::transform(site.begin(), site.end(), site.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            return site;
        }
        at += 1 + size;
    }
    return std::nullopt;
}

std::string hexOf(const char* bytes, std::size_t length) {
    std::string text;
    // Two digits and the terminating zero.
    char pair[3];
    for (std::size_t i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(bytes[i]));
        text += pair;
    }
    return text;
}

} // namespace

std::optional<DatabaseStamp> DatabaseStamp::fromReply(const char* reply, std::size_t size) {
    const std::optional<DatabaseInfoReply> parsed = DatabaseInfoReply::parse(reply, size);
    if (!parsed)
        return std::nullopt;
    const std::optional<std::string> id = parsed->value(isc_info_db_id);
    const std::optional<std::string> created = parsed->value(isc_info_creation_date);
    const std::optional<std::uint64_t> next = parsed->number(isc_info_next_transaction);
    const std::optional<std::string> site = id ? siteFrom(id->data(), id->size()) : std::nullopt;
    if (!site || !created || created->empty() || !next)
        return std::nullopt;
    DatabaseStamp stamp;
    stamp.site_ = *site;
    // The creation date is never decoded: its bytes as hex are enough to compare and to print.
    stamp.created_ = hexOf(created->data(), created->size());
    stamp.nextTransaction_ = *next;
    return stamp;
}

std::optional<DatabaseStamp> DatabaseStamp::read(const ServiceLogin& login,
                                                 const std::string& database) noexcept {
    try {
        DatabaseAttachment attachment(login, database);
        const std::vector<char> reply = attachment.info(
            {isc_info_db_id, isc_info_creation_date, isc_info_next_transaction, isc_info_end},
            1024);
        return fromReply(reply.data(), reply.size());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string DatabaseStamp::state() const {
    return created_ + "-" + std::to_string(nextTransaction_);
}

bool DatabaseStamp::oneTransactionAfter(const DatabaseStamp& before) const {
    // With 41 before, only 42 passes: an unchanged number fails as well as 43. The site and
    // creation time must match too, so a database restored anew does not count as the same.
    return site_ == before.site_ && created_ == before.created_ &&
           nextTransaction_ == before.nextTransaction_ + 1;
}
