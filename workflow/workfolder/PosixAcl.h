#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The access ACL of a file or folder, as Linux keeps it in the attribute
// system.posix_acl_access (which libacl reads too). A file without one, or
// on a file system without ACLs, has the mode's three classes alone.
class PosixAcl {
public:
    // A named user or group.
    struct Named {
        bool isUser = false;
        std::uint32_t id = 0;
    };

    // The ACL of `path`, a link followed; none when it cannot be read.
    static PosixAcl ofPath(const std::string& path);

    // Whether it has named entries and a mask: then the mode's group bits
    // are the mask, not the owning group's rights.
    bool extended() const;
    // The named users and groups that may write, through the mask.
    std::vector<Named> namedWriters() const;
    // Whether the owning group may write, through the mask.
    bool owningGroupWrites() const;

private:
    struct Entry {
        std::uint16_t tag = 0;
        std::uint16_t permissions = 0;
        std::uint32_t id = 0;
    };
    // The rights an entry gives once the mask has had its say.
    std::uint16_t effective(const Entry& entry) const;

    std::vector<Entry> entries_;
};
