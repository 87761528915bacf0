#pragma once

#include "files/FileDescriptor.h"
#include "workflow/storage/BackupContents.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a ".gbz" of this program is, in one place: one zstd frame with its
// content checksum holding the plain backup (written by ZstdSink), then a
// skippable frame, which zstd skips, holding what the backup holds
// (BackupContents), found from the file's end. A .gbz of the zstd command
// line has no such frame and restores all the same.
namespace GbzFormat {

// Whether `start`, the first bytes of a file, begins as zstd data does (a
// frame or a skippable frame).
bool startsAsZstd(std::string_view start);

// The skippable frame that follows the zstd frame.
std::vector<char> contentsFrame(const BackupContents& contents);

// A skippable frame holding `text`, found from the file's end: the form of
// every frame of facts this program appends (a ".nbz" has its own text).
std::vector<char> textFrame(const std::string& text);
// The text of the frame at the end of the regular file `file`; nothing when
// it ends with none.
std::optional<std::string> trailingText(const FileDescriptor& file);

// The frame at the end of the file at `path`; nothing when the file carries
// none (a .gbk, a .gbz of the zstd command line) or a damaged one, or is no
// regular file (a pipe has no end to read first).
std::optional<BackupContents> contentsOf(const std::string& path);
// The same of a regular file already open, read at given offsets: its
// reading from the start is left as it was.
std::optional<BackupContents> contentsOf(const FileDescriptor& file);
// Reads `count` bytes at `offset` into `buffer`; false when it cannot.
using ReadAt = std::function<bool(char* buffer, std::size_t count, std::uint64_t offset)>;
// The same of bytes of `size` read by `read` (an object of a store).
std::optional<BackupContents> contentsOf(std::uint64_t size, const ReadAt& read);
// The text of the frame at the end of bytes of `size` read by `read`.
std::optional<std::string> trailingText(std::uint64_t size, const ReadAt& read);

} // namespace GbzFormat
