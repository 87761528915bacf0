#include "backupzip/codec/ZstdSink.h"

#include "backupzip/codec/CompressionLevel.h"

ZstdSink::Open::Open(std::string target, unsigned long long contentSize,
                     std::unique_ptr<ByteFilter> filter, int level)
    : file(std::move(target), TemporaryFile::Durability::Flushed, TemporaryFile::Readers::Owner,
           std::move(filter)),
      compressor(file.writer(), level, compressionWorkers(), contentSize) {}

ZstdSink::ZstdSink(std::string target, std::optional<unsigned long long> contentSize,
                   std::unique_ptr<ByteFilter> filter, int level) {
    open_.emplace(std::move(target), contentSize.value_or(ZSTD_CONTENTSIZE_UNKNOWN),
                  std::move(filter), level);
}

void ZstdSink::write(const char* data, std::size_t size) {
    if (!open_)
        refuseClosed();
    try {
        open_->compressor.compress(data, size);
    } catch (...) {
        abort();
        throw;
    }
}

void ZstdSink::commit() {
    if (!open_)
        refuseClosed();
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
