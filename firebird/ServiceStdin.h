#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// The send items of isc_service_query that hand a service the bytes it asked
// for with isc_info_svc_stdin, as a restore from the backup file "stdin" does.
class ServiceStdin {
public:
    // The query's send items travel with a two-byte length: the item and its
    // own two length bytes leave this much for the data.
    static constexpr std::size_t kMaxData = 65532;

    // isc_info_svc_line, the two-byte little-endian length, the bytes. Throws
    // LengthRefused for no bytes, which the service would take for the end
    // of the data, and for more than kMaxData.
    static std::vector<char> data(std::string_view bytes);
    // The end of the data: the same item with length 0.
    static std::vector<char> end();
};
