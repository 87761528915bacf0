#include "DatabasePlace.h"

#include "ServerName.h"

#include <cstdint>
#include <cstdio>

namespace {

std::string fileNameOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// FNV-1a, 64 bits: twice the digits of the copies that knew no server, so
// that their names never take the form of these.
std::string hashOf(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ull;
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

} // namespace

DatabasePlace DatabasePlace::of(const std::string& server, const std::string& database,
                                const std::string& site) {
    return {ServerName::normalised(server), site, database};
}

bool DatabasePlace::sameAs(const DatabasePlace& other) const {
    if (server != other.server || database != other.database)
        return false;
    return site.empty() || other.site.empty() || site == other.site;
}

std::string DatabasePlace::fileKey() const {
    return fileNameOf(database) + "." + hashOf(server + '\n' + database);
}
