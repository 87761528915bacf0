/*
 * Streams a backup into a multipart upload by one of two paths: through the compressor and the
 * writer's thread, or straight through pass(). open_ holds all that belongs to the upload, and an
 * empty open_ means closed: commit(), abort() and a failed write() all end there, after which
 * write() and commit() are refused.
 */
#include "workflow/storage/ObjectSink.h"

#include "backupzip/codec/CompressionLevel.h"

// The record needs the upload's id, so the upload is made first. The writer's callback keeps
// `this`, so an Open must stay where it was built.
ObjectSink::Open::Open(const Target& target, std::unique_ptr<ByteFilter> byteFilter)
    : filter(std::move(byteFilter)), upload(target.settings, target.object, target.shape),
      record(target.settings, target.object, upload.id()) {
    if (!target.compressed)
        return;
    // The writer's thread passes the compressed bytes through the filter.
    writer.emplace([this](const char* data, std::size_t size) { upload.write(data, size); },
                   filter.get());
    compressor.emplace(*writer, zipCompressionLevel, compressionWorkers(),
                       ZSTD_CONTENTSIZE_UNKNOWN);
}

void ObjectSink::Open::pass(const char* data, std::size_t size) {
    if (!filter)
        return upload.write(data, size);
    filtered.clear();
    filter->pass(data, size, filtered);
    upload.write(filtered.data(), filtered.size());
}

ObjectSink::ObjectSink(const Target& target, std::unique_ptr<ByteFilter> filter)
    : whileWaiting_(target.whileWaiting) {
    // Comes before open_ starts this run's own upload, so that only earlier ones are aborted.
    UploadRecord::abortLeft(target.settings, target.object);
    open_.emplace(target, std::move(filter));
}

void ObjectSink::write(const char* data, std::size_t size) {
    if (!open_)
        refuseClosed();
    try {
        if (open_->compressor)
            open_->compressor->compress(data, size);
        else
            open_->pass(data, size);
    } catch (...) {
        abort();
        throw;
    }
}

void ObjectSink::setTrailer(std::vector<char> trailer) {
    trailer_ = std::move(trailer);
}

void ObjectSink::commit() {
    if (!open_)
        refuseClosed();
    try {
        if (open_->compressor) {
            // The order matters: the frame is ended, the trailer follows it uncompressed, and the
            // writer is finished before the upload completes.
            open_->compressor->end();
            open_->compressor->raw(trailer_.data(), trailer_.size());
            open_->writer->finish();
        } else if (open_->filter) {
            open_->filtered.clear();
            open_->filter->end(open_->filtered);
            open_->upload.write(open_->filtered.data(), open_->filtered.size());
        }
        open_->upload.complete(whileWaiting_);
    } catch (...) {
        abort();
        throw;
    }
    open_->record.drop();
    open_.reset();
}

// The upload stops first: the writer's thread may be waiting for room in it.
void ObjectSink::abort() noexcept {
    if (!open_)
        return;
    open_->upload.abort();
    // An upload still in the store keeps its record, so that abortLeft() can find it later.
    if (!open_->upload.leftInStore())
        open_->record.drop();
    open_.reset();
}
