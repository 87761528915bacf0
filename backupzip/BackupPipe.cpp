#include "BackupPipe.h"

#include "Backup.h"
#include "Exception.h"
#include "FolderPart.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// The copy starts writing to disk every few megabytes, so that the final
// flush, the only part the user waits for, finds almost nothing left.
constexpr std::size_t copyBufferSize = 1 << 20;
constexpr off_t flushStep = 8 << 20;
// A larger pipe wakes the reading thread less often.
constexpr int pipeSize = 1 << 20;

// A name of this process's own beside the target, short whatever the target's.
std::string scratchPathFor(const std::string& target) {
    static std::atomic<unsigned> counter = 0;
    return folderPart(target) + ".saverestore-backup-" + std::to_string(::getpid()) + "-" +
           std::to_string(++counter);
}

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

std::unique_ptr<BackupPipe> BackupPipe::Open(const std::string& workPath, const std::string& target,
                                             Output output) {
    if (::mkfifo(workPath.c_str(), 0600) != 0)
        return nullptr;
    // The server writes into the pipe under its own account; only the owner
    // may read it.
    FileDescriptor keeper;
    if (::chmod(workPath.c_str(), 0622) == 0)
        keeper = FileDescriptor(::open(workPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (keeper.get() < 0) {
        ::unlink(workPath.c_str());
        return nullptr;
    }
    ::fcntl(keeper.get(), F_SETPIPE_SZ, pipeSize);
    // As CopyFileChecked does, a plain copy makes its folder; Zip makes none.
    if (output == Output::Copy && !folderPart(target).empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(folderPart(target), ignored);
    }
    return std::unique_ptr<BackupPipe>(new BackupPipe(workPath, target, output, std::move(keeper)));
}

BackupPipe::BackupPipe(std::string workPath, std::string target, Output output,
                       FileDescriptor keeper)
    : work_(std::move(workPath)), target_(std::move(target)), scratch_(scratchPathFor(target_)),
      output_(output), keeper_(std::move(keeper)), thread_(&BackupPipe::run, this) {}

BackupPipe::~BackupPipe() {
    stopThread();
    removeFiles();
}

void BackupPipe::Finish() {
    // A server that reports success without ever opening the pipe wrote its
    // backup somewhere else.
    if (!writerCame()) {
        stopThread();
        throw Exception(failureText());
    }
    thread_.join();
    if (!produced_ || std::rename(scratch_.c_str(), target_.c_str()) != 0)
        throw Exception(failureText());
    syncFolder(folderPart(target_));
}

void BackupPipe::run() noexcept {
    try {
        produce();
        produced_ = true;
    } catch (...) {
        // Reported by Finish(); the server still has to be read to its end.
    }
    drain();
    done_ = true;
}

void BackupPipe::produce() {
    if (output_ == Output::Zip) {
        if (Zip(work_.c_str(), scratch_.c_str()) != 0)
            throw std::runtime_error("Zip");
    } else {
        copy();
    }
}

void BackupPipe::copy() {
    FileDescriptor output(::open(scratch_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (output.get() < 0)
        fail("open");
    const FileDescriptor input = FileDescriptor::openForReading(work_);
    std::vector<char> buffer(copyBufferSize);
    off_t written = 0;
    off_t flushed = 0;
    while (const std::size_t count = input.readFull(buffer.data(), buffer.size())) {
        output.writeAll(buffer.data(), count);
        written += static_cast<off_t>(count);
        if (written - flushed >= flushStep) {
            ::sync_file_range(output.get(), flushed, written - flushed, SYNC_FILE_RANGE_WRITE);
            flushed = written;
        }
    }
    if (::fdatasync(output.get()) != 0)
        fail("fdatasync");
    output.close();
}

void BackupPipe::drain() noexcept {
    std::vector<char> buffer(copyBufferSize);
    for (;;) {
        const ssize_t count = ::read(keeper_.get(), buffer.data(), buffer.size());
        if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR))
            return;
        if (count > 0)
            continue;
        pollfd wait{keeper_.get(), POLLIN, 0};
        // Without a writer for a while after the stop was asked, none is coming.
        if (::poll(&wait, 1, 100) == 0 && stopping_)
            return;
    }
}

bool BackupPipe::writerCame() const {
    // The pipe reports a hang-up only once a writer has come and gone.
    pollfd state{keeper_.get(), POLLIN, 0};
    return ::poll(&state, 1, 0) > 0;
}

void BackupPipe::stopThread() noexcept {
    if (!thread_.joinable())
        return;
    stopping_ = true;
    // Through the reader's own descriptor: the path may be gone.
    const std::string self = "/proc/self/fd/" + std::to_string(keeper_.get());
    while (!done_) {
        const int writer = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    thread_.join();
}

std::string BackupPipe::failureText() const {
    if (output_ == Output::Zip)
        return "Impossible de zipper le fichier " + work_ + " en " + target_;
    return "Impossible de copier le fichier " + work_ + " vers " + target_;
}

void BackupPipe::removeFiles() noexcept {
    ::unlink(work_.c_str());
    ::unlink(scratch_.c_str());
}
