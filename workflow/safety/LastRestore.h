#pragma once

#include "firebird/DatabaseStamp.h"
#include "firebird/ServiceLogin.h"
#include "workflow/safety/DatabasePlace.h"

#include <optional>
#include <string>

// The record, beside the safety copies, of what the last restore that went
// through left in a database ("<DatabasePlace::fileKey()>.last-restore"):
// the database's stamp right after it, and a key of what it wrote (the
// content of SafetyCopy::contentOf). As long as the database's stamp is the
// same, nothing has used the database since: it still holds that content.
class LastRestore {
public:
    struct Record {
        DatabasePlace place;
        // DatabaseStamp::state() right after the restore.
        std::string state;
        std::string content;
        // When, in UTC, ISO 8601.
        std::string when;
    };

    // The database at a path as the copies know it, before it is replaced or
    // put back.
    struct Now {
        // Its place, with the server's machine when the database answered.
        DatabasePlace place;
        std::optional<DatabaseStamp> stamp;
        std::optional<Record> last;

        // Not used since the last restore wrote it.
        bool unchanged() const;
        // Used since: there was a restore, the database answers, and its
        // stamp moved on. Nothing is known either way without a record.
        bool changed() const;
        // What it holds when unchanged; empty when that is not known.
        std::string content() const;
        // What the last restore wrote, used since or not; empty without a
        // record.
        std::string lastWritten() const;
        // When the last restore was, as a user reads it ("le 31/01/2025 à 14:05").
        std::string lastWhen() const;
    };

    static Now look(const ServiceLogin& login, const std::string& database);

    // The record of the database whose files start with `fileKey`, whichever
    // server it names.
    static std::optional<Record> read(const std::string& fileKey);

    // After a copy of a database that was unchanged: the copy's own backup
    // moved the stamp on by one transaction, the record follows it (the
    // database still holds what the restore wrote). Nothing when anything
    // else happened.
    static void followCopy(const Now& before, const ServiceLogin& login) noexcept;

    // Once a restore has written `content` into the database (or put a copy
    // back); only a database that has copies gets a record. Never throws: a
    // record that cannot be written only means the next copy is kept as one
    // of its own.
    static void wrote(const ServiceLogin& login, const std::string& database,
                      const std::string& content) noexcept;
};
