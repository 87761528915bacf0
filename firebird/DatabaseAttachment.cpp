/*
 * Opens one database attachment through the loaded client library and keeps its handle until it is
 * dropped, moved away or detached. The constructor checks that the library has the calls it needs,
 * builds the parameter block and the address, and hands the attach to PendingAttach together with
 * a way to detach a stray handle. A zero handle_ means nothing is held; the destructor, the moves
 * and drop() rely on it so that a handle is not released twice.
 */
#include "firebird/DatabaseAttachment.h"

#include "firebird/DatabaseCallsMissing.h"
#include "firebird/LengthRefused.h"
#include "firebird/ServerAddress.h"

#include <limits>
#include <utility>

namespace {

constexpr std::size_t loginTextLimit = 255;

// Appends the tag, one length byte and the text: "SYSDBA" becomes the tag, 6 and six letters. The
// length has to fit that single byte, hence the refusal above 255.
void addText(std::vector<char>& block, char tag, const std::string& text) {
    if (text.size() > loginTextLimit)
        throw LengthRefused({.item = LengthRefused::Item::LoginText,
                             .length = text.size(),
                             .limit = loginTextLimit});
    block.push_back(tag);
    block.push_back(static_cast<char>(text.size()));
    block.insert(block.end(), text.begin(), text.end());
}

std::vector<char> attachBlock(const ServiceLogin& login, int timeoutSeconds) {
    std::vector<char> block{isc_dpb_version1};
    addText(block, isc_dpb_user_name, login.user);
    addText(block, isc_dpb_password, login.password);
    // The path is UTF-8 whatever the client's code page.
    block.push_back(isc_dpb_utf8_filename);
    // A length of zero: this tag carries no value, its presence says it all.
    block.push_back(0);
    block.push_back(isc_dpb_connect_timeout);
    block.push_back(1);
    block.push_back(static_cast<char>(timeoutSeconds));
    // The database's own ON CONNECT work is none of ours (and refused to a
    // user who does not own the database: the attachment fails then).
    block.push_back(isc_dpb_no_db_triggers);
    block.push_back(1);
    block.push_back(1);
    return block;
}

} // namespace

DatabaseAttachment::DatabaseAttachment(const ServiceLogin& login, const std::string& database,
                                       int timeoutSeconds,
                                       const PendingAttach::WaitHook& whileConnecting) {
    const FbClientLibrary* client = &FbClientLibrary::instance();
    if (!client->attachDatabase || !client->detachDatabase || !client->databaseInfo ||
        !client->dropDatabase)
        throw DatabaseCallsMissing();
    const std::vector<char> block = attachBlock(login, timeoutSeconds);
    const std::string name = serverAddress(login.server, database);
    constexpr auto nameLimit = static_cast<std::size_t>(std::numeric_limits<short>::max());
    if (name.size() > nameLimit)
        throw LengthRefused({.item = LengthRefused::Item::DatabaseAddress,
                             .length = name.size(),
                             .limit = nameLimit});
    // The lambda holds its own copies of the name and the block, so it does not lean on this
    // constructor's locals. Both casts to short fit: the name was checked above, and the block is
    // at most 523 bytes (two texts of up to 257 with tag and length, and 9 bytes besides).
    const auto attach = [client, name, block](ISC_STATUS* status) {
        isc_db_handle handle = 0;
        client->attachDatabase(status, static_cast<short>(name.size()), name.data(), &handle,
                               static_cast<short>(block.size()), block.data());
        return handle;
    };
    ISC_STATUS_ARRAY status = {};
    handle_ = PendingAttach::run(
        attach,
        [client](isc_db_handle stray) {
            ISC_STATUS_ARRAY ignored = {};
            client->detachDatabase(ignored, &stray);
        },
        status, whileConnecting);
    client->check(status);
    library_ = client;
}

DatabaseAttachment::~DatabaseAttachment() {
    detachQuietly();
}

DatabaseAttachment::DatabaseAttachment(DatabaseAttachment&& other) noexcept
    : library_(other.library_), handle_(std::exchange(other.handle_, 0)) {}

DatabaseAttachment& DatabaseAttachment::operator=(DatabaseAttachment&& other) noexcept {
    if (this != &other) {
        detachQuietly();
        library_ = other.library_;
        // Zeroing the source leaves a single owner, so the other object's destructor has nothing
        // to detach.
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

std::vector<char> DatabaseAttachment::info(const std::vector<char>& items, short replySize) {
    std::vector<char> reply(static_cast<std::size_t>(replySize), 0);
    ISC_STATUS_ARRAY status = {};
    library_->databaseInfo(status, &handle_, static_cast<short>(items.size()), items.data(),
                           replySize, reply.data());
    library_->check(status);
    // Always replySize bytes long, zeros after what the server wrote; the reader has to stop at
    // isc_info_end.
    return reply;
}

void DatabaseAttachment::drop() {
    ISC_STATUS_ARRAY status = {};
    library_->dropDatabase(status, &handle_);
    library_->check(status);
    // Reached only when the drop succeeded. After a failed one the handle stays, and the
    // destructor still detaches it.
    handle_ = 0;
}

void DatabaseAttachment::detachQuietly() noexcept {
    if (handle_ == 0)
        return;
    ISC_STATUS_ARRAY ignored = {};
    library_->detachDatabase(ignored, &handle_);
    handle_ = 0;
}
