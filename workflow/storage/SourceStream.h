#pragma once

#include "workflow/storage/BackupContents.h"
#include "workflow/storage/PageBackupFacts.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

// The bytes of a backup as they are kept, read once from their start: a
// file of this machine (FileStream) or an object of a store
// (ObjectStream). BackupSource makes the plain backup of them.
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
    // What the backup holds (GbzFormat), from the end of the bytes; nothing
    // for a pipe or bytes without it.
    virtual std::optional<BackupContents> contents() const = 0;
    // The facts of a page-level backup (NbzFormat), from the end of the
    // bytes likewise.
    virtual std::optional<PageBackupFacts> pageFacts() const = 0;
    // The same bytes from their start again; not for a pipe.
    virtual std::unique_ptr<SourceStream> again() const = 0;
};
