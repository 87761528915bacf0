#pragma once

#include "AsyncWriter.h"
#include "FileDescriptor.h"

#include <string>

// A new file beside `target`, under a unique hidden name, that takes the
// place of `target` only through commit(). Until then `target` keeps what it
// had; a temporary file that is not committed is removed by the destructor.
//
// A run that is killed leaves its file, so the name also tells which process
// made it (.<target's name>.saverestore-<pid>-<start>-<host>-<random>.tmp,
// within the 255 bytes of a file name), and making a new file first removes
// the files of that kind in its folder whose process has ended: regular files
// of this user, made on this machine. A live run's file, another user's, and
// any other file stay.
class TemporaryFile {
public:
    // Flushed: commit() returns once the contents and the rename are on disk.
    // Cached: the system writes them out in its own time, which suits a
    // working copy that is read at once and deleted.
    enum class Durability { Flushed, Cached };

    TemporaryFile(std::string target, Durability durability);
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() = default;

    // Where the contents go.
    AsyncWriter& writer() noexcept { return writer_; }

    // Waits for the contents to be in the file, and on disk when Flushed,
    // then renames the file over the target.
    void commit();

private:
    // Removes the file at `path` when it goes, unless `path` was emptied.
    // Declared before the descriptor and the writer, so it runs after them,
    // and also when the writer fails to start.
    struct Removal {
        std::string path;
        Removal() = default;
        Removal(const Removal&) = delete;
        Removal& operator=(const Removal&) = delete;
        ~Removal();
    };

    std::string target_;
    bool flushed_;
    Removal removal_;
    FileDescriptor file_;
    AsyncWriter writer_;
};
