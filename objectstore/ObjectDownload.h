#pragma once

#include "objectstore/Backoff.h"
#include "objectstore/CurlHandle.h"
#include "objectstore/CurlMulti.h"
#include "objectstore/ObjectAddress.h"
#include "objectstore/StoreRequest.h"
#include "objectstore/StoreSettings.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// An object read as a stream, in the caller's thread, as far as the reads
// ask: the transfer pauses while its bytes wait to be read, so memory stays
// flat. A transfer that drops goes on from where it stopped (a range of the
// same version of the object), StoreSettings::retries times in all
// (Backoff). A store that answers such a range with other bytes (the whole
// object again, a part from elsewhere) or sends more than the object's size
// fails the read at once: its bytes never go further.
class ObjectDownload {
public:
    using WaitHook = std::function<void()>;
    static constexpr std::chrono::milliseconds waitStep{100};

    // Asks the object's size and version. Throws ObjectStoreError (a
    // missing object: notFound()).
    ObjectDownload(const StoreSettings& settings, ObjectAddress object);
    ObjectDownload(const ObjectDownload&) = delete;
    ObjectDownload& operator=(const ObjectDownload&) = delete;
    ~ObjectDownload();

    std::uint64_t size() const noexcept { return size_; }

    // Fills `buffer` with up to `size` bytes; fewer only at the end. While
    // it waits for the store, `whileWaiting` runs every waitStep; what it
    // throws ends the read. Throws ObjectStoreError.
    std::size_t read(char* buffer, std::size_t size, const WaitHook& whileWaiting);

private:
    void startTransfer();
    void endTransfer() noexcept;
    // Runs the transfer until bytes wait or it ends; false at the end.
    bool fill(const WaitHook& whileWaiting);
    std::size_t take(const char* data, std::size_t size);
    // Why the answer of the transfer cannot be the bytes from `first_` on;
    // empty when it can.
    std::string wrongStart() const;
    [[noreturn]] void refuse(const std::string& fault, const std::string& detail) const;

    StoreSettings settings_;
    ObjectAddress object_;
    std::uint64_t size_ = 0;
    std::string etag_;
    CurlHandle handle_;
    CurlMulti multi_;
    std::unique_ptr<StoreCall> call_;
    std::vector<char> pending_;
    std::size_t pendingUsed_ = 0;
    bool paused_ = false;
    std::uint64_t received_ = 0;
    // Where the transfer under way starts, and whether its answer was
    // found to start there.
    std::uint64_t first_ = 0;
    bool startChecked_ = false;
    // What take() found wrong, thrown once libcurl has stopped.
    std::exception_ptr fault_;
    // The tries of the whole download: each resumed transfer counts.
    Backoff backoff_;
};
