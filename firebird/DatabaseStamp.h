#pragma once

#include "firebird/ServiceLogin.h"

#include <cstdint>
#include <optional>
#include <string>

// What a database's own header says of it, asked of the database itself:
// the name of the machine its server runs on, the time the database was
// created (a restore creates it anew) and the number its next transaction
// will get (every transaction, even one that only reads, moves it on;
// attaching does not). Two stamps of one database path that are equal mean
// that nothing has used the database between them.
class DatabaseStamp {
public:
    // Nothing when the database cannot be opened (missing, shut down,
    // refused to this user) or the server cannot be asked.
    static std::optional<DatabaseStamp> read(const ServiceLogin& login,
                                             const std::string& database) noexcept;

    // The server's machine as it names itself, in lower case.
    const std::string& site() const { return site_; }
    // The creation time and the next transaction, as one text.
    std::string state() const;
    // The same database as `before`, used by exactly one transaction since
    // (a backup's own).
    bool oneTransactionAfter(const DatabaseStamp& before) const;

private:
    // From the reply to isc_info_db_id, isc_info_creation_date and
    // isc_info_next_transaction; nothing when one of them is missing.
    static std::optional<DatabaseStamp> fromReply(const char* reply, std::size_t size);

    std::string site_;
    std::string created_;
    std::uint64_t nextTransaction_ = 0;
};
