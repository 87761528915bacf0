#pragma once

#include "backupzip/codec/AsyncWriter.h"
#include "backupzip/codec/WriteTarget.h"
#include "files/ScratchFile.h"

#include <memory>
#include <string>

// The codec's output: a scratch file beside `target` (ScratchFile), written
// through the fixed buffers of an AsyncWriter, that takes the place of
// `target` only through commit(). A file that is not committed is removed.
class TemporaryFile final : public WriteTarget {
public:
    using Durability = ScratchFile::Durability;
    using Readers = ScratchFile::Readers;

    // A `filter` changes the bytes on their way into the file (ByteFilter).
    TemporaryFile(std::string target, Durability durability, Readers readers = Readers::Owner,
                  std::unique_ptr<ByteFilter> filter = {});
    ~TemporaryFile() override = default;

    // Where the contents go.
    AsyncWriter& writer() noexcept override { return writer_; }

    // Waits for the contents to be in the file, and on disk when Flushed,
    // then renames the file over the target.
    void commit() override;

private:
    // Declared first, so it goes last: the writer's thread has stopped
    // before the file is removed, also when the writer fails to start.
    ScratchFile scratch_;
    // Before the writer, which passes every piece through it.
    std::unique_ptr<ByteFilter> filter_;
    AsyncWriter writer_;
};
