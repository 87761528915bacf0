#pragma once

#include "firebird/ServiceReply.h"

#include <cstddef>
#include <string>

// The server's answer to a request for one output line: nothing but the item
// isc_info_svc_line, a two-byte little-endian length and the text, then
// isc_info_end, all of it inside the buffer. A line of length 0 marks the end
// of the output.
struct LineReply {
    std::string text;
    bool end = false;

    // Throws EIBClientError "Unexpected Output buffer value" when the reply
    // holds anything else than such a line.
    static LineReply from(ServiceReply reply);
    // Reads the `size` bytes at `buffer`, and never a byte past them.
    static LineReply parse(const char* buffer, std::size_t size);
};
