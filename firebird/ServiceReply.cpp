/*
 * Takes a service's reply buffer apart item by item, checking each length against the bytes left
 * before it reads them. A reply is returned only once isc_info_end is reached; anything else ends
 * in unexpected().
 */
#include "firebird/ServiceReply.h"

#include "firebird/EIBClientError.h"

#include <ibase.h>

namespace {

[[noreturn]] void unexpected() {
    throw EIBClientError("Unexpected Output buffer value");
}

// Reads `count` bytes at `position` as an unsigned little-endian number and
// moves past them.
std::uint32_t littleEndian(const char* buffer, std::size_t size, std::size_t& position,
                           std::size_t count) {
    // position never exceeds size, so the subtraction cannot wrap, whereas a sum with a large
    // count could.
    if (size - position < count)
        unexpected();
    std::uint32_t value = 0;
    // The cast keeps a byte above 127 from spreading its sign into the higher bits: 2C 01 gives
    // 0x2C + 0x100 = 300.
    for (std::size_t i = 0; i < count; ++i)
        value |= std::uint32_t{static_cast<unsigned char>(buffer[position + i])} << (8 * i);
    position += count;
    return value;
}

} // namespace

ServiceReply ServiceReply::parse(const char* buffer, std::size_t size) {
    ServiceReply reply;
    std::size_t position = 0;
    for (;;) {
        if (position >= size)
            unexpected();
        const char item = buffer[position++];
        switch (item) {
        case isc_info_end:
            return reply;
        case isc_info_svc_line:
        case isc_info_svc_to_eof:
        case isc_info_svc_server_version: {
            // The three kinds share the one output field, so a second of any kind would overwrite
            // the first.
            if (reply.has(isc_info_svc_line) || reply.has(isc_info_svc_to_eof) ||
                reply.has(isc_info_svc_server_version))
                unexpected();
            const std::size_t length = littleEndian(buffer, size, position, 2);
            if (size - position < length)
                unexpected();
            reply.output.assign(buffer + position, length);
            position += length;
            break;
        }
        case isc_info_svc_stdin:
            if (reply.has(isc_info_svc_stdin))
                unexpected();
            reply.stdinWanted = littleEndian(buffer, size, position, 4);
            break;
        case isc_info_svc_timeout:
        case isc_info_truncated:
        case isc_info_data_not_ready:
            break;
        default:
            unexpected();
        }
        // Added after the switch, so the has() tests above see only earlier items.
        reply.items += item;
    }
}
