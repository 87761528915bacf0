#pragma once

#include "workflow/storage/BackupSource.h"
#include "workflow/storage/PageBackupFacts.h"

#include <memory>
#include <string>

// One file of a chain of page-level backups as PageChain hands it over for
// a restore: its name, its facts (NbzFormat), checked against the chain's
// rules, and its bytes, open and not read yet.
struct ChainFile {
    std::string name{};
    PageBackupFacts facts{};
    std::unique_ptr<BackupSource> source{};
};
