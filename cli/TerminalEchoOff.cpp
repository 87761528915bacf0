#include "cli/TerminalEchoOff.h"

#include <utility>

TerminalEchoOff::TerminalEchoOff(int fd) {
    if (::tcgetattr(fd, &saved_) != 0)
        return;
    termios silent = saved_;
    // The line end still echoes, so that what follows starts on a line of its own.
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    silent.c_lflag |= ECHONL;
    if (::tcsetattr(fd, TCSAFLUSH, &silent) == 0)
        fd_ = fd;
}

TerminalEchoOff::~TerminalEchoOff() {
    if (fd_ >= 0)
        ::tcsetattr(fd_, TCSAFLUSH, &saved_);
}

TerminalEchoOff::TerminalEchoOff(TerminalEchoOff&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), saved_(other.saved_) {}
