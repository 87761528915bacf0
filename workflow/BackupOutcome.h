#pragma once

#include <cstdint>
#include <string>

// What a backup made, as BackupOperation::run tells it once done: what the
// history keeps of it, from the operation that knows it rather than from
// the file measured again.
struct BackupOutcome {
    // The backup's format, named by the end of its file's name: "gbz",
    // "gbk", "gbz.age", "gbk.age" (a logical backup) or "nbz" (a page-level
    // backup), as HistoryRecord keeps it.
    std::string kind{};
    // 0 for a logical backup; a page-level backup's level, as its facts say.
    std::uint32_t level = 0;
    // The backup: the request's target.
    std::string file{};
    // Its size where it is kept; 0 when the storage cannot tell.
    std::uint64_t bytes = 0;
    // Read back and found whole before it took its name.
    bool verified = false;
};
