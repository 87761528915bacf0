#pragma once

#include "workflow/storage/ChainFile.h"
#include "workflow/storage/FilteredStorage.h"
#include "workflow/storage/PageBackupFacts.h"
#include "workflow/transport/StagedChain.h"
#include "workflow/transport/Transport.h"

#include <cstdint>
#include <string>
#include <vector>

// Page-level backups (the server's nbackup), for a transport whose server
// writes and reads their files itself (Transport::pages()): the server
// writes each level on its side, which is stored as a ".nbz" with the
// chain's facts (NbzFormat); a chain (PageChain) goes back to the server's
// side as a StagedChain, from which the server makes a database.
class PageTransport {
public:
    // The backup of one level.
    struct BackupJob {
        std::string database{};
        // Where the ".nbz" goes, created in `storage`.
        const FilteredStorage& storage;
        std::string target{};
        std::uint32_t level = 0;
        // The server as the user named it, kept among the facts.
        std::string server{};
    };

    virtual ~PageTransport() = default;

    // The server's page-level backup of `job.level` into `job.target`, a
    // ".nbz" with the chain's facts, which it returns.
    virtual PageBackupFacts backUp(const BackupJob& job, const Transport::BackupHooks& hooks) = 0;
    // The version of the server, which says what chains it restores
    // (PageChain::open). Throws what the server throws.
    virtual std::string serverVersion() = 0;
    // Hands `chain` (level 0 first, PageChain::open) to the server's side,
    // each file checked against its facts once unpacked.
    virtual StagedChain stage(std::vector<ChainFile> chain, const Transport::StageHooks& hooks) = 0;
    // The server's restore of `chain` into `database`, which must not exist
    // then: a database there is dropped first, as a logical restore replaces
    // it, and what a failed one left is dropped too. The chain's files go
    // once the server has read them, whatever happened.
    virtual void restore(StagedChain chain, const std::string& database,
                         const Transport::RestoreHooks& hooks) = 0;
    // The faults the server's validation finds in `database` (one line
    // each), none when it is sound.
    virtual std::vector<std::string> validationFaults(const std::string& database) = 0;
};
