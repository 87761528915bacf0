#pragma once

#include "firebird/ServiceConnection.h"

#include <functional>

// What a run of a service (backup, restore, page-level backup) calls back
// while it talks with the server; each leaves out what it does not use.
struct ServiceHooks {
    // Before every fetch.
    ServiceConnection::FetchHook beforeFetch{};
    // While the server has not answered the connection yet (see
    // ServiceConnection).
    ServiceConnection::WaitHook whileConnecting{};
    // Each output line.
    ServiceConnection::LineHook onLine{};
    // Each piece of a backup the server sends here.
    ServiceConnection::DataHook received{};
    // Gives the backup's bytes as the server asks for them.
    ServiceConnection::InputReader send{};
    // While the backup has nothing ready for `send` to give; an
    // OperationCancelled it throws ends the server's input there (the
    // restore then fails).
    std::function<void()> whileSourceWaits{};
    // Once the output has ended, before the connection closes.
    std::function<void()> whileOpen{};
};
