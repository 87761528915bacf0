#pragma once

#include <csignal>
#include <cstddef>
#include <iterator>

// The program's handlers of SIGINT, SIGTERM and SIGHUP, put back when it goes.
// The client library puts its own in place at its first connection: they
// wake a thread of its own that shuts the library down (which the program
// refuses, FbClientLibrary) and that may still run while the process exits,
// which then crashes. Around each connection, the library never keeps them.
class SignalHandlersKept {
public:
    SignalHandlersKept() noexcept;
    ~SignalHandlersKept();
    SignalHandlersKept(const SignalHandlersKept&) = delete;
    SignalHandlersKept& operator=(const SignalHandlersKept&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction kept_[std::size(kSignals)] = {};
};
