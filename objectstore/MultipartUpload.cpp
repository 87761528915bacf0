/*
 * Cuts a stream of bytes into numbered parts and sends them from worker threads. write() fills
 * current_, dispatch() queues it once there is room, and work() sends it and keeps its etag or the
 * first failure. mutex_ guards the queue, the counts and the results, and changed_ signals every
 * change to them. complete() waits for all parts, joins the workers and only then asks the store
 * to assemble the object; any failure on that way goes through abort().
 */
#include "objectstore/MultipartUpload.h"

#include <algorithm>
#include <stdexcept>

MultipartUpload::MultipartUpload(const StoreSettings& settings, ObjectAddress object,
                                 UploadShape shape)
    : settings_(settings), object_(std::move(object)), shape_(shape), client_(settings_) {
    if (settings_.limitRate > 0)
        sendLimit_.emplace(settings_.limitRate);
    // The workers read uploadId_ and sendLimit_ without a lock, so both are set before the first
    // thread starts. If this call throws, no thread is left to join.
    uploadId_ = client_.startUpload(object_);
    for (int index = 0; index < shape_.partsInFlight; ++index)
        workers_.emplace_back(&MultipartUpload::work, this);
}

void MultipartUpload::write(const char* data, std::size_t size) {
    while (size > 0) {
        // parts_ counts the parts already handed over: with 8 MiB, parts 1 to 1000 have that size,
        // and part 1001, begun when parts_ is 1000, has 16 MiB.
        const std::size_t partSize = shape_.partSize << std::min(parts_ / 1000, 10);
        if (current_.capacity() < partSize)
            current_.reserve(partSize);
        const std::size_t count = std::min(size, partSize - current_.size());
        current_.insert(current_.end(), data, data + count);
        data += count;
        size -= count;
        if (current_.size() == partSize)
            dispatch();
    }
}

void MultipartUpload::waitFor(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done,
                              const std::function<void()>& whileWaiting) {
    constexpr std::chrono::milliseconds waitStep{100};
    while (!changed_.wait_for(lock, waitStep, done)) {
        if (!whileWaiting)
            continue;
        // Unlocked while the callback runs, so that workers can go on taking parts and posting
        // results. If it throws, the lock is already released.
        lock.unlock();
        whileWaiting();
        lock.lock();
    }
}

void MultipartUpload::dispatch(const std::function<void()>& whileWaiting) {
    std::unique_lock lock(mutex_);
    // inFlight_ counts queued parts as well as those being sent, which is what bounds the memory.
    // A failure or a closing ends the wait too, or the writer could stay here for good.
    waitFor(
        lock, [this] { return inFlight_ < shape_.partsInFlight || failure_ || closing_; },
        whileWaiting);
    if (failure_)
        std::rethrow_exception(failure_);
    if (closing_)
        throw std::runtime_error("envoi vers le stockage objet abandonné");
    queue_.push_back({++parts_, std::move(current_)});
    current_ = {};
    ++inFlight_;
    peak_ = std::max(peak_, inFlight_);
    changed_.notify_all();
}

void MultipartUpload::complete(const std::function<void()>& whileWaiting) {
    try {
        // An upload that received no bytes still sends one part, an empty one.
        if (!current_.empty() || parts_ == 0)
            dispatch(whileWaiting);
        std::unique_lock lock(mutex_);
        waitFor(
            lock, [this] { return inFlight_ == 0 || failure_; }, whileWaiting);
        if (failure_)
            std::rethrow_exception(failure_);
        lock.unlock();
        // Once the workers are joined, etags_ can be read without the lock. The map orders the
        // etags by part number, whatever order the parts finished in.
        stopWorkers();
        std::vector<std::string> etags;
        for (const auto& [number, etag] : etags_)
            etags.push_back(etag);
        client_.completeUpload(object_, uploadId_, etags);
    } catch (...) {
        abort();
        throw;
    }
    completed_ = true;
}

void MultipartUpload::abort() noexcept {
    // One abort at a time, so that two callers do not join the same threads; a later call finds no
    // workers and, if the first succeeded, an empty uploadId_.
    const std::lock_guard once(abortMutex_);
    stop_ = true;
    stopWorkers();
    if (completed_ || uploadId_.empty())
        return;
    try {
        // A client of its own, not given stop_, which is already true here.
        StoreClient(settings_).abortUpload(object_, uploadId_);
        uploadId_.clear();
    } catch (...) {
        // Left in the store: leftInStore() tells the caller.
    }
}

void MultipartUpload::stopWorkers() noexcept {
    {
        // Set under the lock: otherwise a worker that had just checked its condition, but was not
        // yet asleep, could miss the notification and never be joined.
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
    workers_.clear();
}

void MultipartUpload::work() {
    StoreClient client(settings_, &stop_, sendLimit_ ? &*sendLimit_ : nullptr);
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queue_.empty() || closing_ || failure_; });
        // Closing alone does not end a worker while parts are queued; a failure does, and leaves
        // them unsent.
        if (queue_.empty() || failure_)
            return;
        Part part = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        std::string etag;
        std::exception_ptr failure;
        try {
            etag = client.uploadPart(object_, uploadId_, part.number,
                                     {part.bytes.data(), part.bytes.size()});
        } catch (...) {
            failure = std::current_exception();
        }
        part.bytes = {};
        lock.lock();
        --inFlight_;
        // Only the first failure is kept, and it is the one that dispatch() and complete()
        // rethrow.
        if (failure && !failure_)
            failure_ = failure;
        else if (!failure)
            etags_[part.number] = etag;
        changed_.notify_all();
    }
}
