#include "ServiceStdin.h"

#include "EIBClientError.h"

#include <ibase.h>

#include <string>

namespace {

std::vector<char> lineItem(std::string_view bytes) {
    std::vector<char> block{isc_info_svc_line, static_cast<char>(bytes.size() & 0xFF),
                            static_cast<char>((bytes.size() >> 8) & 0xFF)};
    block.insert(block.end(), bytes.begin(), bytes.end());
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
