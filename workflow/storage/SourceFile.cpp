#include "workflow/storage/SourceFile.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

SourceFile::SourceFile(const std::string& path)
    // Without O_NONBLOCK, opening a pipe waits until someone opens it for
    // writing, which may be never.
    : file_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    if (file_.get() < 0)
        fail("open");
    struct stat info {};
    if (::fstat(file_.get(), &info) != 0)
        fail("fstat");
    // A folder or a device is no backup file.
    if (S_ISDIR(info.st_mode))
        throw std::system_error(std::make_error_code(std::errc::is_a_directory), path);
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode))
        throw std::system_error(std::make_error_code(std::errc::invalid_argument), path);
    pipe_ = S_ISFIFO(info.st_mode);
    if (!pipe_) {
        ::fcntl(file_.get(), F_SETFL, ::fcntl(file_.get(), F_GETFL) & ~O_NONBLOCK);
        ::posix_fadvise(file_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    }
}

std::size_t SourceFile::read(char* buffer, std::size_t size, const WaitHook& whileWaiting) {
    if (!pipe_) {
        lookAround(whileWaiting);
        return file_.readFull(buffer, size);
    }
    std::size_t done = 0;
    while (done < size) {
        lookAround(whileWaiting);
        const std::size_t count = readPipe(buffer + done, size - done, whileWaiting);
        if (count == 0)
            break;
        done += count;
    }
    return done;
}

std::size_t SourceFile::readPipe(char* buffer, std::size_t size, const WaitHook& whileWaiting) {
    for (;;) {
        pollfd wait{file_.get(), POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(waitStep.count()));
        if (ready < 0 && errno != EINTR)
            fail("poll");
        // The pipe reports a hang-up only once a writer has come after it was
        // opened; one that wrote everything and left before stays unseen, so
        // once bytes came an empty read is asked for at each step.
        if (ready > 0 || bytesSeen_) {
            const ssize_t count = ::read(file_.get(), buffer, size);
            if (count > 0) {
                bytesSeen_ = true;
                return static_cast<std::size_t>(count);
            }
            if (count == 0)
                return 0;
            if (errno != EAGAIN && errno != EINTR)
                fail("read");
        }
        if (ready <= 0) {
            lastLook_ = std::chrono::steady_clock::now();
            if (whileWaiting)
                whileWaiting();
        }
    }
}

void SourceFile::lookAround(const WaitHook& whileWaiting) {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastLook_ < waitStep)
        return;
    lastLook_ = now;
    if (whileWaiting)
        whileWaiting();
}
