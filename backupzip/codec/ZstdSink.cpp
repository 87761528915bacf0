#include "backupzip/codec/ZstdSink.h"

#include "backupzip/codec/CompressionLevel.h"

#include <system_error>
#include <thread>

namespace {

int cores() {
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : static_cast<int>(count);
}

[[noreturn]] void closed() {
    throw std::system_error(std::make_error_code(std::errc::bad_file_descriptor), "closed sink");
}

} // namespace

ZstdSink::Open::Open(std::string target, unsigned long long contentSize,
                     std::unique_ptr<ByteFilter> filter, int level)
    : file(std::move(target), TemporaryFile::Durability::Flushed, TemporaryFile::Readers::Owner,
           std::move(filter)),
      compressor(file.writer(), level, cores(), contentSize) {}

ZstdSink::ZstdSink(std::string target, std::optional<unsigned long long> contentSize,
                   std::unique_ptr<ByteFilter> filter, int level) {
    open_.emplace(std::move(target), contentSize.value_or(ZSTD_CONTENTSIZE_UNKNOWN),
                  std::move(filter), level);
}

void ZstdSink::write(const char* data, std::size_t size) {
    if (!open_)
        closed();
    try {
        open_->compressor.compress(data, size);
    } catch (...) {
        abort();
        throw;
    }
}

void ZstdSink::commit() {
    if (!open_)
        closed();
    try {
        open_->compressor.end();
        open_->compressor.raw(trailer_.data(), trailer_.size());
        open_->file.commit();
    } catch (...) {
        abort();
        throw;
    }
    open_.reset();
}

void ZstdSink::abort() noexcept {
    open_.reset();
}
