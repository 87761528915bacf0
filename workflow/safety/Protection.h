#pragma once

#include <string>

// What stands behind a restore that replaces a database.
struct Protection {
    enum class State {
        // No database was at that path: a restore cut short leaves pages to
        // remove.
        NoDatabase,
        // The database was backed up into `copy`, which a failure puts back.
        Copied,
        // The database could not be backed up and the user let it go.
        LetGo,
    };
    State state = State::NoDatabase;
    std::string copy{};
};
