#pragma once

#include "firebird/FbClientLibrary.h"
#include "firebird/PendingAttach.h"
#include "firebird/ServiceLogin.h"

#include <string>
#include <vector>

// One attachment to a database of a server, detached when the object goes
// (never throwing then). Used for what the service manager cannot do: ask a
// database's size, find out whether the server can open a file, drop a
// scratch database.
class DatabaseAttachment {
public:
    // Attaches to `database` (a path or alias on login.server) without its
    // ON CONNECT triggers, giving up after `timeoutSeconds` when the server
    // does not answer. whileConnecting, when given, runs while the server
    // has not answered (see PendingAttach). Throws EIBInterBaseError with the
    // server's text and code, DatabaseCallsMissing when the library cannot
    // attach to databases, LengthRefused when a text is too long.
    DatabaseAttachment(const ServiceLogin& login, const std::string& database,
                       int timeoutSeconds = 5, const PendingAttach::WaitHook& whileConnecting = {});
    ~DatabaseAttachment();
    DatabaseAttachment(DatabaseAttachment&& other) noexcept;
    DatabaseAttachment& operator=(DatabaseAttachment&& other) noexcept;
    DatabaseAttachment(const DatabaseAttachment&) = delete;
    DatabaseAttachment& operator=(const DatabaseAttachment&) = delete;

    // isc_database_info: the reply to `items` in a buffer of `replySize` bytes.
    std::vector<char> info(const std::vector<char>& items, short replySize);
    // Deletes the database's files on the server; the attachment ends with it.
    void drop();

private:
    void detachQuietly() noexcept;

    const FbClientLibrary* library_ = nullptr;
    isc_db_handle handle_ = 0;
};
