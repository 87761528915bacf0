#include "backupzip/codec/CopySink.h"

#include <algorithm>
#include <cstring>
#include <system_error>

CopySink::Open::Open(std::string target, TemporaryFile::Durability durability,
                     std::unique_ptr<ByteFilter> filter)
    : file(std::move(target), durability, TemporaryFile::Readers::Owner, std::move(filter)),
      buffer(file.writer().firstBuffer()) {}

CopySink::CopySink(std::string target, TemporaryFile::Durability durability,
                   std::unique_ptr<ByteFilter> filter) {
    open_.emplace(std::move(target), durability, std::move(filter));
}

void CopySink::write(const char* data, std::size_t size) {
    if (!open_)
        refuseClosed();
    try {
        while (size > 0) {
            const std::size_t count = std::min(size, open_->buffer.size() - open_->used);
            std::memcpy(open_->buffer.data() + open_->used, data, count);
            open_->used += count;
            data += count;
            size -= count;
            if (open_->used == open_->buffer.size()) {
                open_->buffer = open_->file.writer().handOver(open_->used);
                open_->used = 0;
            }
        }
    } catch (...) {
        abort();
        throw;
    }
}

void CopySink::commit() {
    if (!open_)
        refuseClosed();
    try {
        open_->file.writer().handOver(open_->used);
        open_->file.commit();
    } catch (...) {
        abort();
        throw;
    }
    open_.reset();
}

void CopySink::abort() noexcept {
    open_.reset();
}
