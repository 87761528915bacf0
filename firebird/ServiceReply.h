#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The server's answer to one isc_service_query, read from its reply buffer:
// items up to isc_info_end, every byte of them inside the buffer.
//  - isc_info_svc_line, isc_info_svc_to_eof, isc_info_svc_server_version: a
//    two-byte little-endian length, read unsigned (up to 65535), then that
//    much output;
//  - isc_info_svc_stdin: the four-byte little-endian count of bytes the
//    service waits for (0: none yet);
//  - isc_info_svc_timeout, isc_info_truncated, isc_info_data_not_ready: one
//    byte each. The last two follow the output: more output is waiting, or
//    none was ready yet although the service still runs.
struct ServiceReply {
    // The items in the order they came, one byte each, isc_info_end left out.
    std::string items;
    // The output of isc_info_svc_line or isc_info_svc_to_eof, or the
    // server's version.
    std::string output;
    std::uint32_t stdinWanted = 0;

    bool has(char item) const { return items.find(item) != std::string::npos; }

    // Reads the `size` bytes at `buffer`, and never a byte past them. Throws
    // EIBClientError "Unexpected Output buffer value" for an unknown item, an
    // item or the end missing or cut by the end of the buffer, and for two
    // outputs or two stdin counts in one reply, as one of them would be lost.
    static ServiceReply parse(const char* buffer, std::size_t size);
};
