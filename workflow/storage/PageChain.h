#pragma once

#include "workflow/storage/BackupStorage.h"
#include "workflow/storage/ChainFile.h"
#include "workflow/storage/FilteredStorage.h"
#include "workflow/storage/PageBackupFacts.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The page-level backups of one folder of a storage and how they link: each
// level N builds on the level N - 1 whose GUID its facts give
// (NbzFormat), down to a level 0. A level 0 and every file built on it,
// directly or not, form its chain. Every rule of a chain is here: the files
// it needs, the server that may restore it, the level that comes next.
class PageChain {
public:
    struct Link {
        std::string name{};
        PageBackupFacts facts{};
    };

    // The ".nbz" files of the folder of `name` (its part up to the last
    // separator) and their facts; those without facts are left out.
    static std::vector<Link> folderOf(const BackupStorage& storage, const std::string& name);

    // The files to restore for `latest`, level 0 first, each the one the
    // next builds on. Throws Exception before anything is touched when
    // `latest` carries no facts, or when a level is missing from the folder
    // or is of another database or server version, naming what is missing.
    static std::vector<Link> upTo(const BackupStorage& storage, const std::string& latest);

    // upTo()'s files, each open, for a restore by the server of version
    // `serverVersion`. Pages of one line of servers are no database to
    // another: throws ChainRefused, before anything is opened, when a file
    // was made by a server of another major version; a file whose server
    // could not be asked its version is left to the server. Throws
    // Exception when a file cannot be opened.
    static std::vector<ChainFile> open(const FilteredStorage& storage, const std::string& latest,
                                       const std::string& serverVersion);

    // The GUID of the level 0 at the root of each file's chain, by name;
    // files whose chain misses a level are left out.
    static std::map<std::string, std::string> roots(const std::vector<Link>& links);

    // The level of the next backup of a database into the folder of
    // `target`. Its last page-level backup (`lastGuid`, from its header)
    // must be a file of that folder for any level above 0: the server builds
    // level N on the last level N - 1 of the database's history, and fails
    // (Firebird 3.0.11 then stops answering) when there is none.
    //  - `level` given: that one; throws Exception when it cannot be built
    //    on the folder's files;
    //  - none (incremental): 0 when the last backup is not in the folder
    //    or its chain's level 0 is `fullEveryDays` or more days older than
    //    `now` (seconds since 1970), otherwise one above the last backup,
    //    back to 1 past `maxLevel` (defaultMaxLevel unless the user gives
    //    one).
    static constexpr std::uint32_t defaultMaxLevel = 3;
    struct Schedule {
        std::string lastGuid{};
        std::optional<std::uint32_t> level{};
        std::optional<int> fullEveryDays{};
        std::uint32_t maxLevel = defaultMaxLevel;
        std::int64_t now = 0;
    };
    static std::uint32_t levelFor(const BackupStorage& storage, const std::string& target,
                                  const Schedule& schedule);
};
