#include "ServiceConnection.h"

#include "EIBClientError.h"
#include "EIBInterBaseError.h"
#include "LineReply.h"
#include "ServiceParameterBlock.h"

#include <limits>
#include <utility>

namespace {

constexpr char kInfoSvcLine = 62;

// The server's texts, with the one final full stop dropped.
std::string serverMessage(const FbClientLibrary& library, const ISC_STATUS* status) {
    std::string message = library.interpret(status);
    if (!message.empty() && message.back() == '.')
        message.pop_back();
    return message;
}

} // namespace

ServiceConnection::ServiceConnection(const ServiceLogin& login) {
    if (login.server.empty())
        throw EIBClientError("Server Name Missing");
    const std::vector<char> block = ServiceParameterBlock::attach(login.user, login.password);
    const std::string serviceName = login.server + ":service_mgr";
    if (serviceName.size() > std::numeric_limits<unsigned short>::max())
        throw EIBClientError("Nom de serveur trop long");
    library = &FbClientLibrary::instance();

    ISC_STATUS_ARRAY status = {};
    isc_svc_handle attached = 0;
    library->serviceAttach(status, static_cast<unsigned short>(serviceName.size()),
                           serviceName.data(), &attached, static_cast<unsigned short>(block.size()),
                           block.data());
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

std::string ServiceConnection::fetchLine() {
    const char request[] = {kInfoSvcLine};
    std::vector<char> reply(kReplyBufferSize, 0);
    ISC_STATUS_ARRAY status = {};
    library->serviceQuery(status, &handle, nullptr, 0, nullptr, sizeof request, request,
                          kReplyBufferSize, reply.data());
    check(status);

    LineReply line = LineReply::parse(reply.data(), reply.size());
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
        throw EIBInterBaseError(serverMessage(*library, status));
}

void ServiceConnection::detachQuietly() noexcept {
    if (handle == 0)
        return;
    ISC_STATUS_ARRAY status = {};
    library->serviceDetach(status, &handle);
    handle = 0;
}
