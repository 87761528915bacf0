#pragma once

// The zstd level of Zip: 3, zstd's own default.
//
// Measured with bench/zip on a 274 MB backup file (2 cores, all of them
// compressing): levels 1 to 4 run at 290-560 MB/s and land within 2% of each
// other in size (ratio 3.15-3.22, level 3 at 340-400 MB/s); levels 6 and 9
// shrink the file 3-5% more but take 2.5 to 5 times as long as level 3. On an
// earlier 443 MB backup of real mixed data, level 3 gave a 3% smaller file
// than level 1 for a quarter less speed. Either way compressing takes well
// under a fifth of the time gbak takes to write the backup (4 to 6 s for that
// 274 MB file), so the smaller file of level 3 is worth more than the speed
// of level 1, and the higher levels would make the backup itself noticeably
// slower. Decompression runs at the same speed whatever the level.
constexpr int zipCompressionLevel = 3;
