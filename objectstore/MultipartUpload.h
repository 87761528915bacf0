#pragma once

#include "objectstore/ObjectAddress.h"
#include "objectstore/RateLimit.h"
#include "objectstore/StoreClient.h"
#include "objectstore/StoreSettings.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The size of the parts of an upload and how many go at once: memory stays
// within (partsInFlight + 1) parts whatever the object's size.
struct UploadShape {
    // The S3 API refuses parts under 5 MiB but the last. The size doubles
    // every 1000 parts, so that the 10,000 parts the API allows hold any
    // backup.
    std::size_t partSize = 8 << 20;
    int partsInFlight = 3;
};

// An object written as it comes, in a multipart upload: full parts are sent
// by a few threads of their own while the next one fills, each one tried
// again on a transient failure. The object appears under its key only at
// complete(); until then an object of that key stays as it was. A failure, an
// abort or the destruction before complete() aborts the upload, which leaves
// no part in the store. Other uploads of the same key, of this run or of
// another, are left alone: each one that completes puts its object there in
// turn. The settings' limitRate holds for the upload as a whole, whatever the
// number of parts in flight.
class MultipartUpload {
public:
    // Starts the upload. Throws ObjectStoreError.
    MultipartUpload(const StoreSettings& settings, ObjectAddress object, UploadShape shape = {});
    MultipartUpload(const MultipartUpload&) = delete;
    MultipartUpload& operator=(const MultipartUpload&) = delete;
    ~MultipartUpload() { abort(); }

    // Waits while every part in flight is being sent. Throws the failure of
    // a part (ObjectStoreError), or std::runtime_error once abort() has
    // begun: the upload is then to be aborted. May run on another thread
    // than the rest, and wait there while abort() runs.
    void write(const char* data, std::size_t size);
    // Sends the rest as the last part and makes the object appear. While it
    // waits for the parts in flight, `whileWaiting` runs every 100 ms; what
    // it throws aborts the upload and goes through. Throws as write() does,
    // the upload aborted.
    void complete(const std::function<void()>& whileWaiting = {});
    // Never throws: a store out of reach keeps the upload (leftInStore()).
    void abort() noexcept;

    // The most parts that were in flight at once.
    int peakInFlight() const noexcept { return peak_; }
    const std::string& id() const noexcept { return uploadId_; }
    // Neither completed nor aborted: its parts stay in the store until the
    // upload `id()` is aborted.
    bool leftInStore() const noexcept { return !completed_ && !uploadId_.empty(); }

private:
    struct Part {
        int number = 0;
        std::vector<char> bytes{};
    };

    // Hands the part being filled over, once a part in flight has room.
    void dispatch(const std::function<void()>& whileWaiting = {});
    void waitFor(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done,
                 const std::function<void()>& whileWaiting);
    void work();
    void stopWorkers() noexcept;

    StoreSettings settings_;
    ObjectAddress object_;
    UploadShape shape_;
    std::atomic<bool> stop_{false};
    // The cap of the settings, shared by the parts in flight.
    std::optional<RateLimit> sendLimit_;
    StoreClient client_;
    std::string uploadId_;
    std::vector<char> current_;
    int parts_ = 0;
    bool completed_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Part> queue_;
    int inFlight_ = 0;
    int peak_ = 0;
    bool closing_ = false;
    std::map<int, std::string> etags_;
    std::exception_ptr failure_;
    std::vector<std::thread> workers_;
    std::mutex abortMutex_;
};
