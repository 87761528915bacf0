/*
 * Accepts a parsed service reply only when it holds the single line item, and takes an empty text
 * as the end of the output.
 */
#include "firebird/LineReply.h"

#include "firebird/EIBClientError.h"

#include <ibase.h>

#include <utility>

LineReply LineReply::from(ServiceReply reply) {
    if (reply.items != std::string(1, isc_info_svc_line))
        throw EIBClientError("Unexpected Output buffer value");
    // Worked out before the text is moved away below.
    const bool end = reply.output.empty();
    return {std::move(reply.output), end};
}

LineReply LineReply::parse(const char* buffer, std::size_t size) {
    return from(ServiceReply::parse(buffer, size));
}
