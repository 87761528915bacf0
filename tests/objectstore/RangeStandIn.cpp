/*
 * Serves one object over plain HTTP on a loopback port, from a thread of its own that takes one
 * connection at a time. The constructor listens before it starts that thread, so a client can
 * connect as soon as it returns. Each connection carries one request, whose method and Range
 * header choose the answer. The owner and the thread share the stop flag and the GET count, both
 * atomic.
 */
#include "RangeStandIn.h"

#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

// send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a client
// that hung up into an error, instead of a SIGPIPE that would end the test.
void sendAll(int connection, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t sent = ::send(connection, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        data += sent;
        size -= sent;
    }
}

void sendText(int connection, const std::string& text) {
    sendAll(connection, text.data(), static_cast<qsizetype>(text.size()));
}

// The request's head, up to its empty line.
std::string requestHead(int connection) {
    std::string head;
    char byte = 0;
    while (!head.ends_with("\r\n\r\n") && ::recv(connection, &byte, 1, 0) == 1)
        head += byte;
    return head;
}

// N of "Range: bytes=N-", -1 without one.
qsizetype rangeStart(const std::string& head) {
    // The 15 characters skipped are the searched text, line break included; stoll stops at the
    // dash, so "bytes=52224-" gives 52224.
    const auto at = head.find("\r\nRange: bytes=");
    return at == std::string::npos ? -1 : std::stoll(head.substr(at + 15));
}

// Leaves out the empty line that ends the head, so that a caller can add Content-Range first. The
// length is the one announced, which may exceed what is sent.
std::string status(int code, qsizetype length) {
    return "HTTP/1.1 " + std::to_string(code) + (code == 200 ? " OK" : " Partial Content") +
           "\r\nETag: \"stand-in\"\r\nContent-Length: " + std::to_string(length) +
           "\r\nConnection: close\r\n";
}

} // namespace

RangeStandIn::RangeStandIn(QByteArray object, Resume resume, qsizetype extra)
    : object_(std::move(object)), resume_(resume), extra_(extra) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the system picks a free one, which getsockname reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        qFatal("the stand-in store cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread(&RangeStandIn::serve, this);
}

RangeStandIn::~RangeStandIn() {
    // The thread must have ended before the listener it polls is closed. An idle one sees the flag
    // within the 50 ms of its poll.
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

std::string RangeStandIn::endpoint() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void RangeStandIn::serve() {
    while (!stop_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        answer(connection);
        ::close(connection);
    }
}

void RangeStandIn::answer(int connection) {
    const std::string head = requestHead(connection);
    const qsizetype size = object_.size();
    if (head.starts_with("HEAD ")) {
        sendText(connection, status(200, size) + "\r\n");
        return;
    }
    ++gets_;
    const qsizetype first = rangeStart(head);
    if (first < 0) {
        // The first GET: dropped half way, or longer than the object.
        sendText(connection, status(200, size + extra_) + "\r\n");
        if (extra_ > 0) {
            sendAll(connection, object_.constData(), size);
            sendText(connection, std::string(static_cast<std::size_t>(extra_), 'x'));
        } else {
            // The head announced the full size, so the close that follows is a drop to the client:
            // 52224 bytes of 104448, say.
            sendAll(connection, object_.constData(), size / 2);
        }
        return;
    }
    const std::string total = "/" + std::to_string(size) + "\r\n\r\n";
    switch (resume_) {
    case Resume::Honestly:
    case Resume::DroppingAgain:
        sendText(connection, status(206, size - first) + "Content-Range: bytes " +
                                 std::to_string(first) + "-" + std::to_string(size - 1) + total);
        // Resumed at 52224 of 104448, both announce 52224 bytes; DroppingAgain sends 1000 of them.
        sendAll(connection, object_.constData() + first,
                resume_ == Resume::Honestly ? size - first
                                            : std::min<qsizetype>(1000, size - first));
        return;
    case Resume::WithTheWholeObject:
        sendText(connection, status(200, size) + "\r\n");
        break;
    case Resume::FromTheStart:
        sendText(connection,
                 status(206, size) + "Content-Range: bytes 0-" + std::to_string(size - 1) + total);
        break;
    }
    sendAll(connection, object_.constData(), size);
}
