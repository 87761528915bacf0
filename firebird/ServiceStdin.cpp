#include "firebird/ServiceStdin.h"

#include "firebird/LengthRefused.h"

#include <ibase.h>

#include <algorithm>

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
        throw LengthRefused(
            {.item = LengthRefused::Item::InputBlock, .length = bytes.size(), .limit = kMaxData});
    return lineItem(bytes);
}

std::vector<char> ServiceStdin::end() {
    return lineItem({});
}
