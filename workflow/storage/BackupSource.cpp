#include "workflow/storage/BackupSource.h"

#include "firebird/BackupHeader.h"
#include "workflow/storage/BackupFileName.h"
#include "workflow/storage/GbzFormat.h"

#include <algorithm>
#include <cstddef>

namespace {

// Enough for zstd's magic number and for gbak's first records, which hold
// the page size.
constexpr std::size_t startSize = 64 * 1024;

} // namespace

BackupSource::BackupSource(const std::string& path)
    : path_(path), file_(path), compressed_(BackupFileName::isCompressedSource(path)) {}

std::optional<BackupContents> BackupSource::contents() const {
    if (file_.isPipe())
        return std::nullopt;
    return GbzFormat::contentsOf(file_.descriptor());
}

void BackupSource::start(const WaitHook& whileWaiting) {
    whileWaiting_ = &whileWaiting;
    fileStart_.resize(startSize);
    fileStart_.resize(file_.read(fileStart_.data(), fileStart_.size(), whileWaiting));
    fileEnded_ = fileStart_.size() < startSize;
    compressed_ = BackupFileName::readsAsCompressed({fileStart_.data(), fileStart_.size()}, path_);
    reader_.emplace([this](char* buffer, std::size_t size) { return readFile(buffer, size); },
                    compressed_);
    plainStart_.resize(startSize);
    plainStart_.resize(reader_->read(plainStart_.data(), plainStart_.size()));
}

std::optional<std::uint32_t> BackupSource::pageSize() const {
    return BackupHeader::pageSizeIn({plainStart_.data(), plainStart_.size()});
}

std::size_t BackupSource::read(char* buffer, std::size_t size, const WaitHook& whileWaiting) {
    std::size_t count = std::min(size, plainStart_.size() - plainStartUsed_);
    std::copy_n(plainStart_.begin() + static_cast<std::ptrdiff_t>(plainStartUsed_), count, buffer);
    plainStartUsed_ += count;
    if (count < size) {
        whileWaiting_ = &whileWaiting;
        count += reader_->read(buffer + count, size - count);
    }
    return count;
}

std::size_t BackupSource::readFile(char* buffer, std::size_t size) {
    std::size_t count = std::min(size, fileStart_.size() - fileStartUsed_);
    std::copy_n(fileStart_.begin() + static_cast<std::ptrdiff_t>(fileStartUsed_), count, buffer);
    fileStartUsed_ += count;
    if (count < size && !fileEnded_) {
        const std::size_t more = file_.read(buffer + count, size - count, *whileWaiting_);
        fileEnded_ = more < size - count;
        count += more;
    }
    return count;
}
