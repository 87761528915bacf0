#include "DatabaseSize.h"

#include "FbClientLibrary.h"
#include "ServerAddress.h"

#include <exception>
#include <limits>
#include <vector>

namespace {

constexpr char connectTimeoutSeconds = 5;

// An open database, detached however the caller leaves.
class Attachment {
public:
    Attachment(const FbClientLibrary& library, isc_db_handle handle)
        : library_(library), handle_(handle) {}
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;
    ~Attachment() {
        ISC_STATUS_ARRAY status = {};
        library_.detachDatabase(status, &handle_);
    }
    isc_db_handle* handle() { return &handle_; }

private:
    const FbClientLibrary& library_;
    isc_db_handle handle_;
};

void addText(std::vector<char>& block, char tag, const std::string& text) {
    block.push_back(tag);
    block.push_back(static_cast<char>(text.size()));
    block.insert(block.end(), text.begin(), text.end());
}

std::vector<char> attachBlock(const ServiceLogin& login) {
    std::vector<char> block{isc_dpb_version1};
    addText(block, isc_dpb_user_name, login.user);
    addText(block, isc_dpb_password, login.password);
    // The path is UTF-8 whatever the client's code page.
    block.push_back(isc_dpb_utf8_filename);
    block.push_back(0);
    // A hint is not worth a wait, nor the database's own ON CONNECT work
    // (refused to a user who does not own the database: no hint then).
    block.push_back(isc_dpb_connect_timeout);
    block.push_back(1);
    block.push_back(connectTimeoutSeconds);
    block.push_back(isc_dpb_no_db_triggers);
    block.push_back(1);
    block.push_back(1);
    return block;
}

std::uint64_t number(const char* bytes, std::size_t length) {
    std::uint64_t value = 0;
    for (std::size_t i = length; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// Pages allocated times the page size, from the reply to both items.
std::optional<std::uint64_t> sizeFrom(const char* reply, std::size_t size) {
    std::uint64_t pages = 0;
    std::uint64_t pageSize = 0;
    for (std::size_t at = 0; at + 3 <= size && reply[at] != isc_info_end;) {
        const char item = reply[at];
        const std::size_t length = number(reply + at + 1, 2);
        if (at + 3 + length > size)
            return std::nullopt;
        const std::uint64_t value = number(reply + at + 3, length);
        if (item == isc_info_allocation)
            pages = value;
        else if (item == isc_info_page_size)
            pageSize = value;
        at += 3 + length;
    }
    if (pages == 0 || pageSize == 0)
        return std::nullopt;
    return pages * pageSize;
}

} // namespace

std::optional<std::uint64_t> DatabaseSize::bytes(const ServiceLogin& login,
                                                 const std::string& database) noexcept {
    try {
        const FbClientLibrary& library = FbClientLibrary::instance();
        const std::vector<char> block = attachBlock(login);
        const std::string name = ServerAddress(login.server, database);
        if (!library.attachDatabase || !library.databaseInfo || !library.detachDatabase ||
            login.user.size() > 255 || login.password.size() > 255 ||
            name.size() > static_cast<std::size_t>(std::numeric_limits<short>::max()))
            return std::nullopt;
        ISC_STATUS_ARRAY status = {};
        isc_db_handle handle = 0;
        library.attachDatabase(status, static_cast<short>(name.size()), name.data(), &handle,
                               static_cast<short>(block.size()), block.data());
        if (status[0] == 1 && status[1] != 0)
            return std::nullopt;
        Attachment attachment(library, handle);
        const char items[] = {isc_info_allocation, isc_info_page_size, isc_info_end};
        char reply[64] = {};
        library.databaseInfo(status, attachment.handle(), sizeof items, items, sizeof reply, reply);
        if (status[0] == 1 && status[1] != 0)
            return std::nullopt;
        return sizeFrom(reply, sizeof reply);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
