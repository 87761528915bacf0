#include "backupzip/pipe/FifoReader.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <unistd.h>

namespace {

// A larger pipe wakes the reading thread less often.
constexpr int pipeSize = 1 << 20;
// How long a wait for the writer goes before it looks whether it must stop.
constexpr int stopCheckMs = 50;

} // namespace

FifoReader::FifoReader(const std::string& path)
    : fifo_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)) {
    if (fifo_.get() < 0)
        throw std::system_error(errno, std::generic_category(), "open " + path);
    ::fcntl(fifo_.get(), F_SETPIPE_SZ, pipeSize);
}

std::optional<std::size_t> FifoReader::read(std::span<char> buffer) {
    for (;;) {
        if (stopping_)
            return std::nullopt;
        if (writerSeen_) {
            const ssize_t count = ::read(fifo_.get(), buffer.data(), buffer.size());
            if (count >= 0)
                return static_cast<std::size_t>(count);
            if (errno != EAGAIN && errno != EINTR)
                throw std::system_error(errno, std::generic_category(), "read");
        }
        if (!waitForWriter())
            return std::nullopt;
    }
}

bool FifoReader::waitForWriter() {
    pollfd wait{fifo_.get(), POLLIN, 0};
    while (!stopping_) {
        // The pipe reports a hang-up only once a writer has come and gone.
        if (::poll(&wait, 1, stopCheckMs) > 0 && wait.revents != 0) {
            writerSeen_ = true;
            return true;
        }
    }
    return false;
}

void FifoReader::stop() noexcept {
    stopping_ = true;
}

bool FifoReader::writerCame() const noexcept {
    pollfd state{fifo_.get(), POLLIN, 0};
    return ::poll(&state, 1, 0) > 0;
}

void FifoReader::close() noexcept {
    fifo_ = FileDescriptor();
}
