#include "cli/TerminalEchoOff.h"

#include <utility>

TerminalEchoOff::TerminalEchoOff(int fd) {
    if (::tcgetattr(fd, &FSaved) != 0)
        return;
    termios silent = FSaved;
    // The line end still echoes, so that what follows starts on a line of its own.
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    silent.c_lflag |= ECHONL;
    if (::tcsetattr(fd, TCSAFLUSH, &silent) == 0)
        FFd = fd;
}

TerminalEchoOff::~TerminalEchoOff() {
    if (FFd >= 0)
        ::tcsetattr(FFd, TCSAFLUSH, &FSaved);
}

TerminalEchoOff::TerminalEchoOff(TerminalEchoOff&& other) noexcept
    : FFd(std::exchange(other.FFd, -1)), FSaved(other.FSaved) {}
