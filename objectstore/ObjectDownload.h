#pragma once

#include "objectstore/CurlHandle.h"
#include "objectstore/CurlMulti.h"
#include "objectstore/ObjectAddress.h"
#include "objectstore/StoreRequest.h"
#include "objectstore/StoreSettings.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// An object read as a stream, in the caller's thread, as far as the reads
// ask: the transfer pauses while its bytes wait to be read, so memory stays
// flat. A transfer that drops goes on from where it stopped (a range of the
// same version of the object), StoreSettings::retries times.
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
    int retriesLeft_;
};
