#pragma once

#include "backupzip/codec/BackupSink.h"
#include "backupzip/pipe/FifoReader.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The working file of a backup made a named pipe: the server writes the
// backup into it and a thread of the program feeds it as it comes to a sink
// that copies or compresses it beside the target, so that little is left to
// do once the server is done, and no working file has to be written, read
// back and deleted.
//
// The target changes only in finish(), once the server has reported success:
// a backup that fails half way leaves it as it was. Once the target fails,
// the pipe is still read to its end, so the server never waits on it; a
// cancelled backup instead stops reading at once and closes the pipe, so
// that the server's next write fails and its backup stops.
class BackupPipe {
public:
    enum class Output { Copy, Zip };

    // Makes the pipe at `workPath`, which must not exist, and starts reading
    // it. nullptr when the folder takes no pipe: the caller then lets the
    // server write an ordinary file.
    // `makeSink`, when given, makes the sink that writes the target (a
    // storage of the caller's); otherwise the pipe writes the file `target`.
    using SinkMaker = std::function<std::unique_ptr<BackupSink>()>;
    static std::unique_ptr<BackupPipe> open(const std::string& workPath, const std::string& target,
                                            Output output, SinkMaker makeSink = {});

    BackupPipe(const BackupPipe&) = delete;
    BackupPipe& operator=(const BackupPipe&) = delete;
    // Stops reading within a fraction of a second, whatever the server does,
    // closes and removes the pipe and drops what was written beside the
    // target, unless finish() put it there. Call it once the server's work is
    // over (its output ended, or it is gone). Never throws.
    ~BackupPipe();

    // Once the server has reported success: waits for the rest of the
    // backup and puts it at the target. Throws Exception with the text of
    // CopyFileChecked or ZipBackupFile followed by ": <why>" when the target
    // cannot be written, or when the server wrote nothing here (a server on
    // another machine writes its own file). Called once.
    void finish();

    // Abandons the backup while the server still works: what it wrote is
    // dropped, the target stays as it was, and the pipe refuses the server's
    // writes, so that its backup fails at its next one. The pipe stays at
    // its path until the object goes: a server that has not opened it yet
    // must find it there, not create a file under that name and write its
    // whole backup into it. Never throws, never waits.
    void cancel() noexcept;

    // Bytes the server has written into the pipe so far. Any thread.
    std::uint64_t bytesRead() const noexcept { return bytesRead_; }
    // Makes, from the backup's whole size, the bytes the target carries
    // after it (see BackupSink::setTrailer); before finish().
    using TrailerMaker = std::function<std::vector<char>(std::uint64_t backupBytes)>;
    void setTrailer(TrailerMaker maker) { trailer_ = std::move(maker); }

private:
    BackupPipe(std::string workPath, std::string target, Output output, const SinkMaker& makeSink);

    // Stops the reading thread, removes and closes the pipe, drops the sink.
    void stop() noexcept;
    void run() noexcept;
    void refuse() noexcept;
    void feed(std::size_t count) noexcept;
    std::string failureText(const std::string& reason) const;

    std::string work_;
    std::string target_;
    Output output_;
    FifoReader pipe_;
    std::vector<char> buffer_;
    // Null once it failed; the reading thread alone uses it until it ends.
    std::unique_ptr<BackupSink> sink_;
    // Why the sink failed, set by the reading thread.
    std::exception_ptr failure_;
    std::atomic<bool> refusing_{false};
    std::atomic<std::uint64_t> bytesRead_{0};
    TrailerMaker trailer_;
    std::thread thread_;
};
