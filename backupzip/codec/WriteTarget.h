#pragma once

#include "backupzip/codec/AsyncWriter.h"

// Where the bytes of a new file go, through the fixed buffers of a writer:
// a scratch file beside the file's place (TemporaryFile), an upload to an
// object store. Nothing appears under the file's name before commit(). The
// writer may write on a thread of its own: abort() stops the target even
// while that thread writes, whose writes then fail; what was written goes
// when the target is destroyed, once that thread has stopped.
class WriteTarget {
public:
    WriteTarget() = default;
    WriteTarget(const WriteTarget&) = delete;
    WriteTarget& operator=(const WriteTarget&) = delete;
    virtual ~WriteTarget() = default;

    // Where the contents go.
    virtual AsyncWriter& writer() noexcept = 0;
    // Waits for the contents to be written, then puts the file in its place.
    // Throws std::system_error, or the target's own error.
    virtual void commit() = 0;
    // Never throws.
    virtual void abort() noexcept {}
};
