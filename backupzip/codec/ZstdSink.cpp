/*
 * Compresses a backup into one zstd frame as its pieces arrive, then hands the finished target
 * over. Everything runs through open_: it is filled at construction, used by each write, and
 * emptied by commit or abort. A failure in write or commit aborts the target before the exception
 * goes on, so a later abort finds nothing left to do.
 */
#include "backupzip/codec/ZstdSink.h"

#include "backupzip/codec/TemporaryFile.h"

ZstdSink::Open::Open(std::unique_ptr<WriteTarget> writeTarget, const Frame& frame)
    : target(std::move(writeTarget)),
      compressor(target->writer(), frame.level, compressionWorkers(),
                 frame.contentSize.value_or(ZSTD_CONTENTSIZE_UNKNOWN)) {}

ZstdSink::ZstdSink(std::string target, std::optional<unsigned long long> contentSize,
                   std::unique_ptr<ByteFilter> filter, int level)
    : ZstdSink(std::make_unique<TemporaryFile>(std::move(target),
                                               TemporaryFile::Durability::Flushed,
                                               TemporaryFile::Readers::Owner, std::move(filter)),
               {.contentSize = contentSize, .level = level}) {}

ZstdSink::ZstdSink(std::unique_ptr<WriteTarget> target, const Frame& frame) {
    open_.emplace(std::move(target), frame);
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
        // The order matters: raw() takes bytes only after end(), so the trailer follows the
        // finished frame, and the target is committed last.
        open_->compressor.end();
        open_->compressor.raw(trailer_.data(), trailer_.size());
        open_->target->commit();
    } catch (...) {
        abort();
        throw;
    }
    open_.reset();
}

// The target stops first: the writer's thread may be waiting for room in it.
void ZstdSink::abort() noexcept {
    if (!open_)
        return;
    open_->target->abort();
    open_.reset();
}
