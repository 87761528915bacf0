#pragma once

#include <cstddef>
#include <string>

// The server's answer to a request for one output line, read from the reply
// buffer of isc_service_query: the item isc_info_svc_line (62), a two-byte
// little-endian length, the text, then isc_info_end (1), all of it inside the
// buffer. A line of length 0 marks the end of the output.
struct LineReply {
    std::string text;
    bool end = false;

    // Reads the `size` bytes at `buffer`, and never a byte past them. Throws
    // EIBClientError "Unexpected Output buffer value" when they hold anything
    // else than such a line.
    static LineReply parse(const char* buffer, std::size_t size);
};
