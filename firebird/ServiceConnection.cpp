#include "ServiceConnection.h"

#include "EIBClientError.h"
#include "EIBInterBaseError.h"
#include "LineReply.h"
#include "PendingAttach.h"
#include "ServerAddress.h"
#include "ServiceParameterBlock.h"

#include <limits>
#include <utility>

namespace {

// The server's texts, with the one final full stop dropped.
std::string serverMessage(const FbClientLibrary& library, const ISC_STATUS* status) {
    std::string message = library.interpret(status);
    if (!message.empty() && message.back() == '.')
        message.pop_back();
    return message;
}

unsigned short itemsLength(const std::vector<char>& items, const char* what) {
    if (items.size() > std::numeric_limits<unsigned short>::max())
        throw EIBClientError("Trop d'octets pour " + std::string(what) + " : " +
                             std::to_string(items.size()) + ", 65535 au plus");
    return static_cast<unsigned short>(items.size());
}

} // namespace

ServiceConnection::ServiceConnection(const ServiceLogin& login, const WaitHook& whileConnecting) {
    if (login.server.empty())
        throw EIBClientError("Server Name Missing");
    const std::vector<char> block = ServiceParameterBlock::attach(login.user, login.password);
    const std::string serviceName = ServerAddress(login.server, "service_mgr");
    if (serviceName.size() > std::numeric_limits<unsigned short>::max())
        throw EIBClientError("Nom de serveur trop long");
    library = &FbClientLibrary::instance();

    ISC_STATUS_ARRAY status = {};
    isc_svc_handle attached = 0;
    if (whileConnecting) {
        attached = PendingAttach::Run(*library, serviceName, block, status, whileConnecting);
    } else {
        library->serviceAttach(status, static_cast<unsigned short>(serviceName.size()),
                               serviceName.data(), &attached,
                               static_cast<unsigned short>(block.size()), block.data());
    }
    check(status);
    handle = attached;
}

ServiceConnection::~ServiceConnection() {
    detachQuietly();
}

ServiceConnection::ServiceConnection(ServiceConnection&& other) noexcept
    : library(other.library), handle(std::exchange(other.handle, 0)),
      outputEnded(other.outputEnded) {}

ServiceConnection& ServiceConnection::operator=(ServiceConnection&& other) noexcept {
    if (this != &other) {
        detachQuietly();
        library = other.library;
        handle = std::exchange(other.handle, 0);
        outputEnded = other.outputEnded;
    }
    return *this;
}

void ServiceConnection::start(const std::vector<char>& request) {
    ISC_STATUS_ARRAY status = {};
    library->serviceStart(status, &handle, nullptr, static_cast<unsigned short>(request.size()),
                          request.data());
    check(status);
}

ServiceReply ServiceConnection::query(const std::vector<char>& sendItems,
                                      const std::vector<char>& receiveItems,
                                      unsigned short replySize) {
    if (replySize >= kReplySizeLimit)
        throw EIBClientError("Tampon de réponse de " + std::to_string(replySize) +
                             " octets : moins de " + std::to_string(kReplySizeLimit) +
                             ", au-delà le serveur répond dix fois plus lentement");
    const unsigned short sendLength = itemsLength(sendItems, "les données envoyées au serveur");
    const unsigned short receiveLength = itemsLength(receiveItems, "les demandes au serveur");
    std::vector<char> reply(replySize, 0);
    ISC_STATUS_ARRAY status = {};
    library->serviceQuery(status, &handle, nullptr, sendLength,
                          sendItems.empty() ? nullptr : sendItems.data(), receiveLength,
                          receiveItems.data(), replySize, reply.data());
    check(status);
    return ServiceReply::parse(reply.data(), reply.size());
}

std::string ServiceConnection::fetchLine() {
    LineReply line = LineReply::from(query({}, {isc_info_svc_line}, kReplyBufferSize));
    if (line.end)
        outputEnded = true;
    return std::move(line.text);
}

int ServiceConnection::drainOutput(const FetchHook& beforeFetch, const LineHook& onLine) {
    int fetches = 0;
    while (!outputEnded) {
        ++fetches;
        if (beforeFetch)
            beforeFetch(fetches);
        const std::string line = fetchLine();
        if (onLine)
            onLine(line);
    }
    return fetches;
}

void ServiceConnection::close() {
    if (handle == 0)
        return;
    ISC_STATUS_ARRAY status = {};
    library->serviceDetach(status, &handle);
    handle = 0;
    check(status);
}

void ServiceConnection::check(ISC_STATUS* status) const {
    if (status[0] == 1 && status[1] != 0)
        throw EIBInterBaseError(serverMessage(*library, status), status[1]);
}

void ServiceConnection::detachQuietly() noexcept {
    if (handle == 0)
        return;
    ISC_STATUS_ARRAY status = {};
    library->serviceDetach(status, &handle);
    handle = 0;
}
