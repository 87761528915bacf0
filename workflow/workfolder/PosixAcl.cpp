/*
 * Decodes a path's access ACL from its raw attribute and answers who may write. The bytes are read
 * once into entries, and the queries work on that copy, so a later change to the file's ACL is not
 * seen. An attribute that is absent, unreadable or of another version gives no entries, and the
 * queries then answer false or an empty list.
 */
#include "workflow/workfolder/PosixAcl.h"

#include <cerrno>
#include <cstring>
#include <endian.h>
#include <sys/xattr.h>

namespace {

// The attribute's layout (linux/posix_acl_xattr.h): a little-endian version
// 2, then entries of a 16-bit tag, 16-bit rights and 32-bit id.
constexpr std::uint32_t attributeVersion = 2;
constexpr std::size_t headerSize = 4;
constexpr std::size_t entrySize = 8;
constexpr std::uint16_t tagUser = 0x02;
constexpr std::uint16_t tagGroupObject = 0x04;
constexpr std::uint16_t tagGroup = 0x08;
constexpr std::uint16_t tagMask = 0x10;
constexpr std::uint16_t rightWrite = 0x02;

// The attribute's bytes; empty when the file has none.
std::vector<char> attribute(const std::string& path) {
    const char* const name = "system.posix_acl_access";
    // The size is asked first, then the bytes, and the ACL may change in between. Four tries at
    // most keep a file that keeps changing from holding the caller.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::getxattr(path.c_str(), name, nullptr, 0);
        if (size <= 0)
            return {};
        std::vector<char> bytes(static_cast<std::size_t>(size));
        const ssize_t read = ::getxattr(path.c_str(), name, bytes.data(), bytes.size());
        if (read >= 0) {
            // If the attribute shrank, this cuts the zeros left at the end, which would otherwise
            // be decoded as entries.
            bytes.resize(static_cast<std::size_t>(read));
            return bytes;
        }
        // It grew between the two calls.
        if (errno != ERANGE)
            return {};
    }
    return {};
}

} // namespace

PosixAcl PosixAcl::ofPath(const std::string& path) {
    const std::vector<char> bytes = attribute(path);
    PosixAcl acl;
    std::uint32_t version = 0;
    if (bytes.size() < headerSize)
        return acl;
    std::memcpy(&version, bytes.data(), sizeof version);
    if (le32toh(version) != attributeVersion)
        return acl;
    // An incomplete last entry is ignored: 30 bytes give entries at 4, 12 and 20, and the last two
    // bytes are dropped.
    for (std::size_t at = headerSize; at + entrySize <= bytes.size(); at += entrySize) {
        Entry entry;
        std::memcpy(&entry.tag, bytes.data() + at, 2);
        std::memcpy(&entry.permissions, bytes.data() + at + 2, 2);
        std::memcpy(&entry.id, bytes.data() + at + 4, 4);
        acl.entries_.push_back({le16toh(entry.tag), le16toh(entry.permissions), le32toh(entry.id)});
    }
    return acl;
}

bool PosixAcl::extended() const {
    for (const Entry& entry : entries_)
        if (entry.tag == tagMask)
            return true;
    return false;
}

// Rights 6 under mask 4 give 4, so writing is lost. Pass only named entries or the owning group's:
// the mask does not limit the owner or others.
std::uint16_t PosixAcl::effective(const Entry& entry) const {
    for (const Entry& mask : entries_)
        if (mask.tag == tagMask)
            return entry.permissions & mask.permissions;
    return entry.permissions;
}

std::vector<PosixAcl::Named> PosixAcl::namedWriters() const {
    std::vector<Named> writers;
    for (const Entry& entry : entries_)
        if ((entry.tag == tagUser || entry.tag == tagGroup) && (effective(entry) & rightWrite))
            writers.push_back({entry.tag == tagUser, entry.id});
    return writers;
}

// Without entries the answer is false whatever the mode's group bits say, so those must be read
// separately.
bool PosixAcl::owningGroupWrites() const {
    for (const Entry& entry : entries_)
        if (entry.tag == tagGroupObject)
            return (effective(entry) & rightWrite) != 0;
    return false;
}
