#pragma once

#include "workflow/storage/PageBackupFacts.h"
#include "workflow/storage/SourceStream.h"
#include "workflow/storage/TrailingFrame.h"

#include <optional>
#include <string>
#include <vector>

// What a ".nbz" of this program is: the file the server's page-level backup
// wrote, in one zstd frame with its content checksum, then the frame of
// facts found from the file's end (TrailingFrame), as a .gbz has, holding
// the chain's facts (PageBackupFacts).
namespace NbzFormat {

std::vector<char> factsFrame(const PageBackupFacts& facts);

// The facts at the end of the file; nothing when it carries none (another
// kind of backup), a damaged frame, or is a pipe; read at given places, the
// reading from the start left as it was.
std::optional<PageBackupFacts> factsOf(const SourceStream& bytes);
std::optional<PageBackupFacts> factsOf(const std::string& path);
// The same from bytes of `size` read by ranges (an object of a store).
std::optional<PageBackupFacts> factsOf(std::uint64_t size, const TrailingFrame::ReadAt& read);

} // namespace NbzFormat
