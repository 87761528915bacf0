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
