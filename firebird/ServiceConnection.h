#pragma once

#include "firebird/FbClientLibrary.h"
#include "firebird/ServiceLogin.h"
#include "firebird/ServiceReply.h"

#include <functional>
#include <string>
#include <vector>

// One attachment to a server's service manager, for one operation.
// The constructor attaches; the destructor detaches when still attached and
// never throws, so every path out of an operation releases the server side.
class ServiceConnection {
public:
    // The reply buffer of a line query, and of a query for the backup
    // itself: the server's output ring hands over at most this much a time.
    static constexpr unsigned short kReplyBufferSize = 32000;
    // The reply buffer of a query that feeds the service's input.
    static constexpr unsigned short kInputReplySize = 16384;
    // The smallest reply buffer refused: from this size on, every query costs
    // the server about ten times as long.
    static constexpr unsigned short kReplySizeLimit = 64500;

    // Called before every fetch with the fetch's number, from 1.
    using FetchHook = std::function<void(int fetchNumber)>;
    // Called with the text of every line fetched, the empty last one included.
    using LineHook = std::function<void(const std::string& line)>;

    // Called with each piece of the service's output read as bytes.
    using DataHook = std::function<void(const std::string& bytes)>;
    // Fills the buffer with up to `size` bytes of the service's input, fewer
    // only at its end (0 then).
    using InputReader = std::function<std::size_t(char* buffer, std::size_t size)>;

    // Called while the server has not answered the attach yet, when given;
    // throwing from it gives up (see PendingAttach).
    using WaitHook = std::function<void()>;

    explicit ServiceConnection(const ServiceLogin& login, const WaitHook& whileConnecting = {});
    ~ServiceConnection();
    ServiceConnection(ServiceConnection&& other) noexcept;
    ServiceConnection& operator=(ServiceConnection&& other) noexcept;
    ServiceConnection(const ServiceConnection&) = delete;
    ServiceConnection& operator=(const ServiceConnection&) = delete;

    void start(const std::vector<char>& request);

    // One isc_service_query: sends `sendItems` (none when empty), asks for
    // `receiveItems` in a reply buffer of `replySize` bytes, and returns the
    // reply read. Throws LengthRefused for a replySize of kReplySizeLimit or
    // more and for items over 65535 bytes, before anything is sent.
    ServiceReply query(const std::vector<char>& sendItems, const std::vector<char>& receiveItems,
                       unsigned short replySize);

    // One output line; an empty text with eof() true once the output ended.
    std::string fetchLine();
    bool eof() const { return outputEnded_; }

    // Fetches every remaining line, showing each to onLine when given, and
    // keeps none; returns the number of fetches, the one that received the
    // end of the output included.
    int drainOutput(const FetchHook& beforeFetch, const LineHook& onLine = {});

    // Reads the whole output as bytes (isc_info_svc_to_eof), as a backup to
    // "stdout" sends it, handing each piece to onData; returns the number of
    // fetches.
    int drainData(const FetchHook& beforeFetch, const DataHook& onData);

    // Feeds the service's input from `read` whenever the service asks for
    // it (isc_info_svc_stdin), as a restore from "stdin" does, while
    // fetching every output line as drainOutput does; returns the number of
    // fetches.
    int feedInput(const FetchHook& beforeFetch, const InputReader& read, const LineHook& onLine);

    // Detaches now, reporting a failure of the server.
    void close();

private:
    void check(ISC_STATUS* status) const;
    void detachQuietly() noexcept;

    const FbClientLibrary* library_ = nullptr;
    isc_svc_handle handle_ = 0;
    bool outputEnded_ = false;
};
