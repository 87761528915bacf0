#pragma once

#include "workflow/storage/BackupContents.h"
#include "workflow/storage/SourceStream.h"
#include "workflow/storage/TrailingFrame.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a ".gbz" of this program is, in one place: one zstd frame with its
// content checksum holding the plain backup (written by ZstdSink), then the
// frame of facts found from the file's end (TrailingFrame) holding what the
// backup holds (BackupContents). A .gbz of the zstd command line has no
// such frame and restores all the same.
namespace GbzFormat {

// Whether `start`, the first bytes of a file, begins as zstd data does (a
// frame or a skippable frame).
bool startsAsZstd(std::string_view start);

// The frame that follows the zstd frame.
std::vector<char> contentsFrame(const BackupContents& contents);

// The frame at the end of the file at `path`; nothing when the file carries
// none (a .gbk, a .gbz of the zstd command line) or a damaged one, or is no
// regular file (a pipe has no end to read first).
std::optional<BackupContents> contentsOf(const std::string& path);
// The same of stored bytes, read at given places (a file, an object of a
// store): their reading from the start is left as it was.
std::optional<BackupContents> contentsOf(const SourceStream& bytes);
// The same of bytes of `size` read by `read` (an object of a store).
std::optional<BackupContents> contentsOf(std::uint64_t size, const TrailingFrame::ReadAt& read);

} // namespace GbzFormat
