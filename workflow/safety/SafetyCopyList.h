#pragma once

#include "workflow/safety/DatabasePlace.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The safety copies in the copies' folder: "<key>.<YYYY-MM-DD_HHMMSS-mmm>.gbz"
// (the time in UTC), each with its record "<key>.<time>.record" saying
// which database it holds (server, machine, path) and a key of its content.
// Copies taken before copies knew their server have a shorter key (the
// path's alone) and no record: they belong to no server, and only the size
// bound of the folder ever deletes them.
struct SafetyCopyFile {
    std::string path;
    // Which database: DatabasePlace::fileKey(), or the older path key.
    std::string key;
    std::string time;
    std::uint64_t bytes = 0;
    // From its record; nothing for a copy without one.
    std::optional<DatabasePlace> place;
    // Never empty: the record's, or the copy's own name when it has none.
    std::string content;
};

class SafetyCopyList {
public:
    // Every copy in `folder`, oldest first.
    static std::vector<SafetyCopyFile> in(const std::string& folder);

    static std::string recordPath(const std::string& copyPath);

    // Those of `place`: their record says the same server and path.
    static std::vector<SafetyCopyFile> of(const std::vector<SafetyCopyFile>& copies,
                                          const DatabasePlace& place);

    // The copy an undo puts back into a database whose last restore wrote
    // `lastWritten` (empty when not known), among copies of one database,
    // oldest first: the newest of another content (what the database held
    // before the restores that wrote this one: copies taken between restores
    // of one content, the database unused, hold that same content), else
    // the newest.
    static std::optional<SafetyCopyFile> forUndo(const std::vector<SafetyCopyFile>& ofOne,
                                                 const std::string& lastWritten);

    // Whether there are copies of the same path not known to be of `place`:
    // of another server, or without a record.
    static bool othersOfPath(const std::vector<SafetyCopyFile>& copies, const DatabasePlace& place);
};
