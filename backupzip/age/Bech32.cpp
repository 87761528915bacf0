/*
 * Turns bytes into checksummed Bech32 text and back. Encoding regroups the bytes by 5 bits, maps
 * each group to a character and appends the checksum; decoding lowers the case, splits the text,
 * verifies the checksum and only then regroups to bytes. Both feed Checksum with the
 * human-readable part before the data. The text and groups may hold a secret key, so Wipe guards
 * clear them on return and on throw.
 */
#include "backupzip/age/Bech32.h"

#include "backupzip/age/AgeError.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sodium.h>

namespace {

// A character's position is its 5-bit value: 'q' is 0, 'l' is 31.
constexpr std::string_view charset = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
constexpr std::size_t checksumLength = 6;

class Checksum {
public:
    void add(unsigned value) noexcept {
        constexpr std::uint32_t generator[] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd,
                                               0x2a1462b3};
        // The state keeps 30 bits: the top five leave here, and each one that is set folds its
        // generator back in.
        const std::uint32_t top = state_ >> 25;
        state_ = ((state_ & 0x1ffffff) << 5) ^ value;
        for (int i = 0; i < 5; ++i)
            if ((top >> i) & 1)
                state_ ^= generator[i];
    }
    // The human-readable part goes in as its high bits, a zero, then its low bits.
    void addHrp(std::string_view hrp) noexcept {
        for (const char c : hrp)
            add(static_cast<unsigned char>(c) >> 5);
        add(0);
        for (const char c : hrp)
            add(static_cast<unsigned char>(c) & 31);
    }
    std::uint32_t value() const noexcept { return state_; }

private:
    std::uint32_t state_ = 1;
};

// Wipes a container of key material when it goes, whatever way the decoding ends.
template <typename Container> class Wipe {
public:
    // Holds a reference, so declare it after its container: it then runs first, while the buffer
    // still exists.
    explicit Wipe(Container& container) : container_(container) {}
    Wipe(const Wipe&) = delete;
    Wipe& operator=(const Wipe&) = delete;
    ~Wipe() { sodium_memzero(container_.data(), container_.size()); }

private:
    Container& container_;
};

char lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The lowercase text; refuses characters outside 33..126 and mixed case.
std::string lowercase(std::string_view text) {
    bool hasLower = false;
    bool hasUpper = false;
    for (const char c : text) {
        // Bytes above 127 fail too, whether char is signed (negative, below 33) or not (above
        // 126).
        if (c < 33 || c > 126)
            throw AgeError::badKey("caractère interdit");
        hasLower = hasLower || (c >= 'a' && c <= 'z');
        hasUpper = hasUpper || (c >= 'A' && c <= 'Z');
    }
    if (hasLower && hasUpper)
        throw AgeError::badKey("majuscules et minuscules mêlées");
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), lower);
    return result;
}

// `groups` of `from` bits as groups of `to` bits, as BIP 173 regroups bytes and 5-bit
// groups. With `pad`, the last group is filled with zero bits; without, what is left must be
// fewer than `from` zero bits, else the result is empty.
std::optional<std::vector<unsigned char>> regrouped(std::span<const unsigned char> groups, int from,
                                                    int to, bool pad) {
    std::vector<unsigned char> result;
    // Room for the padded last group too, so that no growth leaves a stale copy of key bits
    // behind.
    result.reserve(groups.size() * std::size_t(from) / std::size_t(to) + 1);
    unsigned accumulator = 0;
    int bits = 0;
    for (const unsigned char group : groups) {
        accumulator = (accumulator << from) | group;
        bits += from;
        // Fewer than `to` bits remain after this loop, so the accumulator stays small. From 8 to 5
        // bits, 0xff gives 31 and leaves 111, which padding turns into 11100, or 28.
        while (bits >= to) {
            bits -= to;
            result.push_back(static_cast<unsigned char>(accumulator >> bits));
            accumulator &= (1u << bits) - 1;
        }
    }
    // 32 bytes are 256 bits: 51 groups and one bit, padded to a 52nd. Back again, 260 bits give 32
    // bytes and four bits over, which must be zero; five over would be a needless group.
    if (pad && bits > 0)
        result.push_back(static_cast<unsigned char>(accumulator << (to - bits)));
    else if (!pad && (bits >= from || accumulator != 0))
        return std::nullopt;
    return result;
}

} // namespace

std::string Bech32::encode(std::string_view hrp, std::span<const unsigned char> data) {
    // With padding, regrouped() has a value for any input, hence the plain dereference.
    std::vector<unsigned char> groups = *regrouped(data, 8, 5, true);
    const Wipe wipeGroups(groups);
    std::string text(hrp);
    text += '1';
    Checksum checksum;
    checksum.addHrp(hrp);
    for (const unsigned char group : groups) {
        checksum.add(group);
        text += charset[group];
    }
    // Six zero groups hold the checksum's place; the sum, XORed with 1, then makes decode() end on
    // exactly 1.
    for (std::size_t i = 0; i < checksumLength; ++i)
        checksum.add(0);
    const std::uint32_t sum = checksum.value() ^ 1;
    // Highest group first: the shifts go 25, 20, down to 0.
    for (std::size_t i = 0; i < checksumLength; ++i)
        text += charset[(sum >> (5 * (checksumLength - 1 - i))) & 31];
    return text;
}

Bech32::Decoded Bech32::decode(std::string_view text) {
    std::string lower = lowercase(text);
    const Wipe wipeText(lower);
    // The last '1', because the charset has none: any earlier one belongs to the human-readable
    // part.
    const std::size_t separator = lower.rfind('1');
    if (separator == std::string::npos || separator == 0 ||
        lower.size() - separator - 1 < checksumLength)
        throw AgeError::badKey("forme inattendue");
    Decoded decoded{.hrp = lower.substr(0, separator)};
    Checksum checksum;
    checksum.addHrp(decoded.hrp);
    std::vector<unsigned char> groups;
    // Reserved in full so that push_back never reallocates, which would free groups that the guard
    // below cannot wipe.
    groups.reserve(lower.size() - separator - 1);
    const Wipe wipeGroups(groups);
    for (std::size_t i = separator + 1; i < lower.size(); ++i) {
        const std::size_t group = charset.find(lower[i]);
        if (group == std::string_view::npos)
            throw AgeError::badKey("caractère interdit");
        checksum.add(static_cast<unsigned>(group));
        groups.push_back(static_cast<unsigned char>(group));
    }
    if (checksum.value() != 1)
        throw AgeError::badKey("somme de contrôle fausse (clé mal recopiée ?)");
    // Leaves out the six checksum groups; the length check above ensures there are that many.
    std::optional<std::vector<unsigned char>> bytes =
        regrouped({groups.data(), groups.size() - checksumLength}, 5, 8, false);
    if (!bytes)
        throw AgeError::badKey("remplissage incorrect");
    decoded.data = std::move(*bytes);
    return decoded;
}
