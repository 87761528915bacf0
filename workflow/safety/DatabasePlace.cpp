#include "workflow/safety/DatabasePlace.h"

#include "workflow/safety/ServerName.h"

#include <cstdint>
#include <cstdio>

namespace {

std::string fileNameOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// FNV-1a in `Hash`'s bits, in hexadecimal digits. The copies that knew no
// server have 32 bits, those that do 64: the names of one kind never take
// the form of the other.
template <typename Hash> std::string hashOf(const std::string& text, Hash basis, Hash prime) {
    Hash hash = basis;
    for (const unsigned char c : text)
        hash = static_cast<Hash>((hash ^ c) * prime);
    char digits[17];
    std::snprintf(digits, sizeof digits, "%0*llx", static_cast<int>(2 * sizeof(Hash)),
                  static_cast<unsigned long long>(hash));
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
    return fileNameOf(database) + "." +
           hashOf<std::uint64_t>(server + '\n' + database, 14695981039346656037ull,
                                 1099511628211ull);
}

std::string DatabasePlace::pathOnlyKey() const {
    return fileNameOf(database) + "." + hashOf<std::uint32_t>(database, 2166136261u, 16777619u);
}
