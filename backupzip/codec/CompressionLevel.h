#pragma once

#include <thread>

// The zstd level of Zip: 3, zstd's own default. Levels 1 to 4 land within a
// few percent of each other in size and speed, and compressing takes a small
// part of the time the server takes to write the backup, so the smaller file
// of level 3 is worth more than the speed of level 1; the higher levels would
// make the backup itself noticeably slower. The figures: bench/zip/README.md.
constexpr int zipCompressionLevel = 3;

// zstd's workers: one per core.
inline int compressionWorkers() {
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : static_cast<int>(count);
}
// The zstd level of a page-level backup (.nbz): zstd's fastest but one
// ("--fast=1"). The server writes the whole file before it is compressed,
// so compressing is most of the backup's time, and a page-level backup is
// for speed: on the pages of a database, level 3 takes 3.5 times as long
// for a file 16 % smaller. The figures: bench/e2e/README.md.
constexpr int pageCompressionLevel = -1;
