#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The bytes of a backup as they are kept, read once from their start: a
// file of this machine (FileStream) or an object of a store
// (ObjectStream). A regular file or an object also answers its size and
// reads at given places, which find the facts kept at its end; a pipe has
// no end to read first. BackupSource makes the plain backup of them.
class SourceStream {
public:
    // Runs while a read waits; what it throws ends the read.
    using WaitHook = std::function<void()>;

    SourceStream() = default;
    SourceStream(const SourceStream&) = delete;
    SourceStream& operator=(const SourceStream&) = delete;
    virtual ~SourceStream() = default;

    // Fills `buffer` with up to `size` bytes; fewer only at the end, 0
    // there. Throws std::system_error or the store's error, and what
    // `whileWaiting` throws.
    virtual std::size_t read(char* buffer, std::size_t size, const WaitHook& whileWaiting) = 0;
    // A pipe is read once, and has no end to read first.
    virtual bool isPipe() const = 0;
    // The size of the bytes; nothing for a pipe.
    virtual std::optional<std::uint64_t> size() const = 0;
    // Reads `count` bytes at `offset` into `buffer`, leaving the reading
    // from the start as it was; false when they cannot all be read (a pipe,
    // a range past the end, a store out of reach). Never throws.
    virtual bool readAt(char* buffer, std::size_t count, std::uint64_t offset) const = 0;
    // The same bytes from their start again; not for a pipe.
    virtual std::unique_ptr<SourceStream> again() const = 0;
};
