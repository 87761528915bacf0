/*
 * Gathers pieces of any size into the writer's current buffer and hands each full one over. The
 * sink is open as long as open_ holds a value; commit, abort and a failed call all empty it, after
 * which write and commit refuse.
 */
#include "backupzip/codec/CopySink.h"

#include <algorithm>
#include <cstring>
#include <system_error>

CopySink::Open::Open(std::unique_ptr<WriteTarget> writeTarget)
    : target(std::move(writeTarget)), buffer(target->writer().firstBuffer()) {}

CopySink::CopySink(std::string target, TemporaryFile::Durability durability,
                   std::unique_ptr<ByteFilter> filter)
    : CopySink(std::make_unique<TemporaryFile>(std::move(target), durability,
                                               TemporaryFile::Readers::Owner, std::move(filter))) {}

CopySink::CopySink(std::unique_ptr<WriteTarget> target) {
    open_.emplace(std::move(target));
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
            // A full buffer is handed over at once, so there is room for at least one byte at the
            // top of the loop and count is never 0.
            if (open_->used == open_->buffer.size()) {
                open_->buffer = open_->target->writer().handOver(open_->used);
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
        // The last buffer is usually part full, and goes over before the target's commit, which
        // waits only for what was handed over.
        open_->target->writer().handOver(open_->used);
        open_->target->commit();
    } catch (...) {
        abort();
        throw;
    }
    open_.reset();
}

// The target stops first: the writer's thread may be waiting for room in it.
void CopySink::abort() noexcept {
    if (!open_)
        return;
    open_->target->abort();
    open_.reset();
}
