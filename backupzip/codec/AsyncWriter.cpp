#include "backupzip/codec/AsyncWriter.h"

#include <exception>

namespace {

// Buffers of 32 KiB, 1 MiB in all, enough slack for the writes to keep up with
// decompression; larger writes cost more time in the kernel right after the
// server has written a large database. A flush every 4 MiB written: a larger
// step leaves more for the last flush, which the end must wait for; a smaller
// one costs more than it saves. The figures: bench/zip/README.md.
constexpr std::size_t bufferSize = 32 << 10;
constexpr std::size_t bufferCount = 32;
constexpr std::size_t flushStep = 4 << 20;

} // namespace

AsyncWriter::AsyncWriter(const FileDescriptor& file, bool flushToDisk, ByteFilter* filter)
    : AsyncWriter([&file](const char* data, std::size_t size) { file.writeAll(data, size); },
                  filter) {
    if (flushToDisk)
        flusher_.emplace(file);
}

AsyncWriter::AsyncWriter(Output output, ByteFilter* filter)
    : output_(std::move(output)), filter_(filter), buffers_(bufferCount) {
    for (auto& buffer : buffers_)
        buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
    for (std::size_t index = 1; index < bufferCount; ++index)
        free_.push_back(index);
    thread_ = std::thread(&AsyncWriter::run, this);
}

AsyncWriter::~AsyncWriter() {
    stop();
}

std::span<char> AsyncWriter::buffer(std::size_t index) noexcept {
    return {buffers_[index].get(), bufferSize};
}

std::span<char> AsyncWriter::handOver(std::size_t size) {
    std::unique_lock lock(mutex_);
    queue_.push_back({current_, size});
    changed_.notify_all();
    changed_.wait(lock, [this] { return !free_.empty() || failure_; });
    if (failure_)
        std::rethrow_exception(failure_);
    current_ = free_.back();
    free_.pop_back();
    return buffer(current_);
}

void AsyncWriter::finish() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return (queue_.empty() && !busy_) || failure_; });
    }
    stop();
    if (failure_)
        std::rethrow_exception(failure_);
    if (filter_) {
        filtered_.clear();
        filter_->end(filtered_);
        writeBytes(filtered_.data(), filtered_.size());
    }
    if (flusher_)
        flusher_->finish();
}

void AsyncWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
        if (stopping_)
            return;
        const Job job = queue_.front();
        queue_.pop_front();
        // After a failure the file is lost anyway: buffers only come back.
        const bool write = !failure_;
        busy_ = true;
        lock.unlock();
        std::exception_ptr failure;
        try {
            if (write)
                writeJob(job);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        busy_ = false;
        free_.push_back(job.buffer);
        if (failure && !failure_)
            failure_ = failure;
        changed_.notify_all();
    }
}

void AsyncWriter::writeJob(const Job& job) {
    const char* data = buffers_[job.buffer].get();
    if (!filter_)
        return writeBytes(data, job.size);
    filtered_.clear();
    filter_->pass(data, job.size, filtered_);
    writeBytes(filtered_.data(), filtered_.size());
}

void AsyncWriter::writeBytes(const char* data, std::size_t size) {
    output_(data, size);
    if (!flusher_)
        return;
    unflushed_ += size;
    if (unflushed_ >= flushStep) {
        flusher_->request();
        unflushed_ = 0;
    }
}

void AsyncWriter::stop() noexcept {
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}
