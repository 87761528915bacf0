#include "workflow/storage/WholeBackupCheck.h"

#include "workflow/storage/GbzFormat.h"

#include <algorithm>
#include <cstring>

namespace {

// Bigger than the frame of a database of thousands of tables; a bigger
// frame only sends the backup the slower way.
constexpr std::size_t keptTail = 1024 * 1024;

} // namespace

void WholeBackupCheck::sawStored(const char* bytes, std::size_t count) {
    tail_.insert(tail_.end(), bytes, bytes + count);
    if (tail_.size() > 2 * keptTail)
        tail_.erase(tail_.begin(), tail_.end() - static_cast<std::ptrdiff_t>(keptTail));
}

bool WholeBackupCheck::proven() const {
    const auto contents = GbzFormat::contentsOf(
        tail_.size(), [&](char* buffer, std::size_t count, std::uint64_t offset) {
            if (offset > tail_.size() || count > tail_.size() - offset)
                return false;
            std::memcpy(buffer, tail_.data() + offset, count);
            return true;
        });
    return contents && contents->backupBytes == plainBytes_;
}
