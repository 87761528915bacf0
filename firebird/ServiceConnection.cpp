/*
 * Attaches to a server's service manager, starts a service there and reads its output until it
 * ends. Reading goes through query(), which checks the lengths, calls the client library and has
 * ServiceReply take the buffer apart. fetchLine(), drainData() and feedInput() build on it and
 * share outputEnded_, the flag that stops the loops. handle_ is 0 when there is nothing to detach,
 * which close(), the destructor and the moves rely on.
 */
#include "firebird/ServiceConnection.h"

#include "firebird/EIBClientError.h"
#include "firebird/LengthRefused.h"
#include "firebird/LineReply.h"
#include "firebird/PendingAttach.h"
#include "firebird/ServerAddress.h"
#include "firebird/ServiceParameterBlock.h"
#include "firebird/ServiceStdin.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

constexpr std::size_t lengthLimit = std::numeric_limits<unsigned short>::max();

// Checks before narrowing: 65536 cast to an unsigned short would become 0, and the server would be
// told of no items at all.
unsigned short itemsLength(const std::vector<char>& items, LengthRefused::Item item) {
    if (items.size() > lengthLimit)
        throw LengthRefused({.item = item, .length = items.size(), .limit = lengthLimit});
    return static_cast<unsigned short>(items.size());
}

} // namespace

// An empty server name and texts that are too long are refused before the client library is asked
// for.
ServiceConnection::ServiceConnection(const ServiceLogin& login, const WaitHook& whileConnecting) {
    if (login.server.empty())
        throw EIBClientError("Server Name Missing");
    const std::vector<char> block = ServiceParameterBlock::attach(login.user, login.password);
    const std::string serviceName = serverAddress(login.server, "service_mgr");
    if (serviceName.size() > lengthLimit)
        throw LengthRefused({.item = LengthRefused::Item::ServiceAddress,
                             .length = serviceName.size(),
                             .limit = lengthLimit});
    library_ = &FbClientLibrary::instance();

    const FbClientLibrary* client = library_;
    // Holds copies, and the library pointer instead of this, so the call needs nothing of this
    // constructor should it still be running when whileConnecting throws.
    const auto attach = [client, serviceName, block](ISC_STATUS* status) {
        isc_svc_handle attached = 0;
        client->serviceAttach(status, static_cast<unsigned short>(serviceName.size()),
                              serviceName.data(), &attached,
                              static_cast<unsigned short>(block.size()), block.data());
        return attached;
    };
    ISC_STATUS_ARRAY status = {};
    // The second function detaches a handle that nobody is left to own; its status is dropped as
    // there is no one to report it to.
    handle_ = PendingAttach::run(
        attach,
        [client](isc_svc_handle stray) {
            ISC_STATUS_ARRAY ignored = {};
            client->serviceDetach(ignored, &stray);
        },
        status, whileConnecting);
    check(status);
}

ServiceConnection::~ServiceConnection() {
    detachQuietly();
}

// The source is left with handle 0, so its destructor does not detach the attachment that moved
// here.
ServiceConnection::ServiceConnection(ServiceConnection&& other) noexcept
    : library_(other.library_), handle_(std::exchange(other.handle_, 0)),
      outputEnded_(other.outputEnded_) {}

ServiceConnection& ServiceConnection::operator=(ServiceConnection&& other) noexcept {
    if (this != &other) {
        // Must come before handle_ is overwritten, or the old attachment could no longer be
        // released.
        detachQuietly();
        library_ = other.library_;
        handle_ = std::exchange(other.handle_, 0);
        outputEnded_ = other.outputEnded_;
    }
    return *this;
}

// The cast loses nothing for a request from ServiceParameterBlock, whose finish() refuses more
// than 65535 bytes. outputEnded_ is not reset, so a connection serves one started service: after
// its end the loops below would fetch nothing.
void ServiceConnection::start(const std::vector<char>& request) {
    ISC_STATUS_ARRAY status = {};
    library_->serviceStart(status, &handle_, nullptr, static_cast<unsigned short>(request.size()),
                           request.data());
    check(status);
}

ServiceReply ServiceConnection::query(const std::vector<char>& sendItems,
                                      const std::vector<char>& receiveItems,
                                      unsigned short replySize) {
    // The limit reported is the largest size still accepted, 64499.
    if (replySize >= kReplySizeLimit)
        throw LengthRefused({.item = LengthRefused::Item::ReplyBuffer,
                             .length = replySize,
                             .limit = kReplySizeLimit - 1U});
    const unsigned short sendLength = itemsLength(sendItems, LengthRefused::Item::SentItems);
    const unsigned short receiveLength = itemsLength(receiveItems, LengthRefused::Item::AskedItems);
    std::vector<char> reply(replySize, 0);
    ISC_STATUS_ARRAY status = {};
    library_->serviceQuery(status, &handle_, nullptr, sendLength,
                           sendItems.empty() ? nullptr : sendItems.data(), receiveLength,
                           receiveItems.data(), replySize, reply.data());
    check(status);
    // The whole buffer is handed over, as the client call gives no reply length; parse() stops at
    // isc_info_end.
    return ServiceReply::parse(reply.data(), reply.size());
}

std::string ServiceConnection::fetchLine() {
    LineReply line = LineReply::from(query({}, {isc_info_svc_line}, kReplyBufferSize));
    if (line.end)
        outputEnded_ = true;
    return std::move(line.text);
}

// The flag is tested before each fetch: three lines and the end make four fetches, and 0 is
// returned when the output had already ended.
int ServiceConnection::drainOutput(const FetchHook& beforeFetch, const LineHook& onLine) {
    int fetches = 0;
    while (!outputEnded_) {
        ++fetches;
        if (beforeFetch)
            beforeFetch(fetches);
        const std::string line = fetchLine();
        if (onLine)
            onLine(line);
    }
    return fetches;
}

// onData is called without a test, so it must be set, unlike the other two hooks. It never gets an
// empty piece.
int ServiceConnection::drainData(const FetchHook& beforeFetch, const DataHook& onData) {
    int fetches = 0;
    while (!outputEnded_) {
        ++fetches;
        if (beforeFetch)
            beforeFetch(fetches);
        const ServiceReply reply = query({}, {isc_info_svc_to_eof}, kReplyBufferSize);
        if (!reply.output.empty())
            onData(reply.output);
        // An empty piece alone does not mean the end: with isc_info_data_not_ready the service is
        // still running, and stopping there would cut the backup short.
        outputEnded_ = reply.output.empty() && !reply.has(isc_info_truncated) &&
                       !reply.has(isc_info_data_not_ready);
    }
    return fetches;
}

// What one reply asks for travels with the next query. When the service wants 100000 bytes, read()
// is offered 65532, the next query sends them, and the service has to ask again for the rest.
int ServiceConnection::feedInput(const FetchHook& beforeFetch, const InputReader& read,
                                 const LineHook& onLine) {
    std::vector<char> chunk(ServiceStdin::kMaxData);
    std::vector<char> sendItems;
    int fetches = 0;
    while (!outputEnded_) {
        ++fetches;
        if (beforeFetch)
            beforeFetch(fetches);
        const ServiceReply reply =
            query(sendItems, {isc_info_svc_stdin, isc_info_svc_line}, kInputReplySize);
        // Without this the same block would be sent again after a reply that wants no input.
        sendItems.clear();
        if (reply.stdinWanted > 0) {
            const std::size_t count =
                read(chunk.data(), std::min<std::size_t>(reply.stdinWanted, chunk.size()));
            // stdinWanted is above 0 here, so the loop goes round at least once more and this
            // block, the end mark included, is sent.
            sendItems = count > 0 ? ServiceStdin::data({chunk.data(), count}) : ServiceStdin::end();
        }
        // A reply that asks for input, or says none is ready yet, is not the end.
        outputEnded_ = reply.output.empty() && reply.stdinWanted == 0 &&
                       !reply.has(isc_info_data_not_ready) && !reply.has(isc_info_svc_timeout);
        // An empty text is shown only for the end; the empty replies in between are not lines.
        if (onLine && (outputEnded_ || !reply.output.empty()))
            onLine(reply.output);
    }
    return fetches;
}

void ServiceConnection::close() {
    if (handle_ == 0)
        return;
    ISC_STATUS_ARRAY status = {};
    library_->serviceDetach(status, &handle_);
    // Cleared before check() can throw, so the destructor does not detach a second time.
    handle_ = 0;
    check(status);
}

void ServiceConnection::check(ISC_STATUS* status) const {
    library_->check(status);
}

// Drops the status, since the destructor and the move assignment that call it must not throw.
void ServiceConnection::detachQuietly() noexcept {
    if (handle_ == 0)
        return;
    ISC_STATUS_ARRAY status = {};
    library_->serviceDetach(status, &handle_);
    handle_ = 0;
}
