// Any bytes as the reply buffer of a service query: either a reply read wholly
// from inside the buffer, or the client error; nothing read past the buffer.
// A reply read, written back item by item, gives the bytes it was read from;
// a line reply is also a reply holding nothing but the line.
#include "firebird/EIBClientError.h"
#include "firebird/LineReply.h"
#include "firebird/ServiceReply.h"

#include <ibase.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

void appendLittleEndian(std::string& bytes, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string written(const ServiceReply& reply) {
    std::string bytes;
    for (const char item : reply.items) {
        bytes += item;
        if (item == isc_info_svc_line || item == isc_info_svc_to_eof ||
            item == isc_info_svc_server_version) {
            appendLittleEndian(bytes, static_cast<std::uint32_t>(reply.output.size()), 2);
            bytes += reply.output;
        } else if (item == isc_info_svc_stdin) {
            appendLittleEndian(bytes, reply.stdinWanted, 4);
        }
    }
    return bytes + static_cast<char>(isc_info_end);
}

bool isClientError(const EIBClientError& error) {
    return std::strcmp(error.what(), "Unexpected Output buffer value") == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* buffer = reinterpret_cast<const char*>(data);
    try {
        const std::string bytes = written(ServiceReply::parse(buffer, size));
        if (bytes.size() > size || std::memcmp(bytes.data(), buffer, bytes.size()) != 0)
            __builtin_trap();
    } catch (const EIBClientError& error) {
        if (!isClientError(error))
            __builtin_trap();
    }
    try {
        const LineReply line = LineReply::parse(buffer, size);
        const std::size_t length = line.text.size();
        const bool wellFormed = length + 4 <= size && data[0] == 62 &&
                                (data[1] | data[2] << 8) == int(length) &&
                                std::memcmp(line.text.data(), buffer + 3, length) == 0 &&
                                data[3 + length] == 1 && line.end == (length == 0);
        if (!wellFormed)
            __builtin_trap();
    } catch (const EIBClientError& error) {
        if (!isClientError(error))
            __builtin_trap();
    }
    return 0;
}
