#pragma once

#include "workflow/storage/SourceStream.h"

#include <cstddef>
#include <memory>

// The stored bytes of a backup (SourceStream) as the pieces that decode
// them read them, with no hook of their own: each read runs the hook of the
// reading under way, the one given last to waitWith().
class HookedStream {
public:
    using WaitHook = SourceStream::WaitHook;

    explicit HookedStream(std::unique_ptr<SourceStream> stream) : stream_(std::move(stream)) {}

    const SourceStream& stream() const noexcept { return *stream_; }
    // `whileWaiting` runs while the reads that follow wait, until the next
    // call; it must outlive them.
    void waitWith(const WaitHook& whileWaiting) noexcept { whileWaiting_ = &whileWaiting; }
    // As SourceStream::read, with that hook; after waitWith().
    std::size_t read(char* buffer, std::size_t size) {
        return stream_->read(buffer, size, *whileWaiting_);
    }

private:
    std::unique_ptr<SourceStream> stream_;
    const WaitHook* whileWaiting_ = nullptr;
};
