#pragma once

#include "files/FileDescriptor.h"

#include <string>

// A new file beside `target`, under a unique hidden name, that takes the
// place of `target` only through commit(). Until then `target` keeps what it
// had; a scratch file that is not committed is removed by the destructor.
// Failures are thrown as std::system_error; the destructor never throws.
//
// A run that is killed leaves its file, so the name also tells which process
// made it (.<target's name>.saverestore-<pid>-<start>-<host>-<random>.tmp,
// within the 255 bytes of a file name), and making a new file first removes
// the files of that kind in its folder whose process has ended: regular files
// of this user, made on this machine. A live run's file, another user's, and
// any other file stay. Windows has no /proc to tell a live run from a killed
// one: there the name is .<target's name>.saverestore-<pid>-<random>.tmp and
// leftovers stay.
class ScratchFile {
public:
    // Flushed: commit() returns once the contents and the rename are on disk.
    // Cached: the system writes them out in its own time, which suits a
    // working copy that is read at once and deleted.
    enum class Durability { Flushed, Cached };

    // Who may read the file besides its owner, on Linux; on Windows the file
    // takes its folder's rights. What the program writes holds whole
    // databases, so no one else by default.
    //   Owner: its owner alone (0600); in a folder that hands its group to
    //     what is made in it (setgid), that group too (0640 under the umask):
    //     whoever set the folder so meant the group to read it.
    //   Group: its owner, and the group class whatever the umask (exactly
    //     0640): the database server's account reads the file through the
    //     ACL mask or the firebird group that the working folder gives it.
    enum class Readers { Owner, Group };

    // Creates the file, open for writing.
    ScratchFile(std::string target, Durability durability, Readers readers = Readers::Owner);
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile();

    // Where the contents go. A writer that writes the file by its path
    // instead closes it first, and flushes what it writes itself.
    FileDescriptor& file() noexcept { return file_; }
    const std::string& path() const noexcept { return path_; }

    // Moves the file to a fresh scratch name: for a reader that would take
    // the file under its first name for the one it has just written there.
    void rename();

    // Flushes the file when Flushed and still open, closes it and renames it
    // over the target; with Flushed, the rename is on disk on return.
    void commit();

private:
    std::string target_;
    bool flushed_;
    std::string prefix_;
    // Emptied once the file is the target.
    std::string path_;
    FileDescriptor file_;
};
