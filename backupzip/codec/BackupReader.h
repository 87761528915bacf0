#pragma once

#include "backupzip/codec/ZstdDecompressor.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

// The plain backup held in a file of this machine, read in pieces as a
// server asks for them: a .gbk as it is, a .gbz decompressed on the way
// (every frame's checksum checked, the program's skippable frame skipped).
// The file's bytes come from `input`, read once from the start, so that a
// pipe serves as well as a file. Memory stays fixed whatever the file's
// size. Failures are what `input` throws, or std::runtime_error.
class BackupReader {
public:
    // Fills `buffer` with up to `size` bytes of the file; fewer only at its end.
    using Input = std::function<std::size_t(char* buffer, std::size_t size)>;

    BackupReader(Input input, bool compressed);

    // Fills `buffer` with up to `size` bytes; fewer only at the end of the
    // backup (0 then). Throws when a compressed file ends inside a frame or
    // does not decode.
    std::size_t read(char* buffer, std::size_t size);

private:
    bool refill();

    Input input_;
    std::optional<ZstdDecompressor> decompressor_;
    std::vector<char> buffer_;
    ZSTD_inBuffer pending_{nullptr, 0, 0};
    bool inputEnded_ = false;
    // The last step filled its output: zstd may hold more decoded bytes.
    bool outputFull_ = false;
    // What the last step still expected; 0 only between frames (an empty
    // file is no backup).
    std::size_t expected_ = 1;
};
