#pragma once

// The zstd level of Zip. WHY
constexpr int zipCompressionLevel = 3;
