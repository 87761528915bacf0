#pragma once

#include "FileDescriptor.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

// The working file of a backup made a named pipe: the server writes the
// backup into it and a thread of the program copies or compresses it to the
// target as it comes, so that little is left to do once the server is done,
// and no working file has to be written, read back and deleted.
//
// The target changes only in Finish(), once the server has reported success:
// a backup that fails half way leaves it as it was. Whatever happens to the
// target, the pipe is read to its end, so the server never waits on it.
class BackupPipe {
public:
    enum class Output { Copy, Zip };

    // Makes the pipe at `workPath`, which must not exist, and starts reading
    // it. nullptr when the folder takes no pipe: the caller then lets the
    // server write an ordinary file.
    static std::unique_ptr<BackupPipe> Open(const std::string& workPath, const std::string& target,
                                            Output output);

    BackupPipe(const BackupPipe&) = delete;
    BackupPipe& operator=(const BackupPipe&) = delete;
    // Stops reading, leaves the target as it was and removes the pipe.
    // Never throws.
    ~BackupPipe();

    // Once the server has written the whole backup: waits for the copy or
    // the compression to end and puts its result at the target. Throws
    // Exception with the text of CopyFileChecked or ZipBackupFile when the
    // target cannot be written, or when the server wrote nothing here (a
    // server on another machine writes its own file).
    void Finish();

private:
    BackupPipe(std::string workPath, std::string target, Output output, FileDescriptor keeper);

    void run() noexcept;
    void produce();
    void copy();
    void drain() noexcept;
    bool writerCame() const;
    // Opens and closes the pipe for writing until the thread has ended, which
    // ends a wait for a writer that will not come.
    void stopThread() noexcept;
    std::string failureText() const;
    void removeFiles() noexcept;

    std::string work_;
    std::string target_;
    std::string scratch_;
    Output output_;
    // A reader of the pipe held from the start: the server's writes never
    // find the pipe without a reader, and what is left is drained through it.
    FileDescriptor keeper_;
    std::atomic<bool> done_{false};
    std::atomic<bool> stopping_{false};
    bool produced_ = false;
    std::thread thread_;
};
