#include "firebird/ServiceStdin.h"

#include "firebird/EIBClientError.h"

#include <ibase.h>

#include <algorithm>
#include <string>

namespace {

// Sized once and filled in place: inserting after a braced start makes g++ 12
// warn of a copy out of bounds at -O2.
std::vector<char> lineItem(std::string_view bytes) {
    std::vector<char> block(3 + bytes.size());
    block[0] = isc_info_svc_line;
    block[1] = static_cast<char>(bytes.size() & 0xFF);
    block[2] = static_cast<char>((bytes.size() >> 8) & 0xFF);
    std::copy(bytes.begin(), bytes.end(), block.begin() + 3);
    return block;
}

} // namespace

std::vector<char> ServiceStdin::data(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > kMaxData)
        throw EIBClientError("Bloc de données pour le serveur de " + std::to_string(bytes.size()) +
                             " octets : de 1 à " + std::to_string(kMaxData) + " octets");
    return lineItem(bytes);
}

std::vector<char> ServiceStdin::end() {
    return lineItem({});
}
