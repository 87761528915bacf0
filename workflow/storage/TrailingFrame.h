#pragma once

#include "workflow/storage/SourceStream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The frame of facts this program appends to a backup, found from the end
// of its bytes: a zstd skippable frame, which zstd skips, holding a text
// (what a .gbz holds, GbzFormat; the facts of a .nbz, NbzFormat), then the
// text's length and a mark. The one place that knows its layout: backups
// already written read as they always have.
namespace TrailingFrame {

// Reads `count` bytes at `offset` into `buffer`; false when it cannot.
using ReadAt = std::function<bool(char* buffer, std::size_t count, std::uint64_t offset)>;

// The frame holding `text`, to append to the bytes.
std::vector<char> make(const std::string& text);

// The text of the frame at the end of bytes of `size` read by `read` (an
// object of a store, a tail kept in memory); nothing when they end with no
// frame, a damaged one or one too big to be this program's.
std::optional<std::string> textOf(std::uint64_t size, const ReadAt& read);
// The same of stored bytes, read at given places: their reading from the
// start is left as it was. Nothing for a pipe.
std::optional<std::string> textOf(const SourceStream& bytes);
// The same of the file at `path`; nothing when it cannot be opened or is no
// regular file (a pipe has no end to read first).
std::optional<std::string> textOf(const std::string& path);

} // namespace TrailingFrame
