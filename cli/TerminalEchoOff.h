#pragma once

#include <termios.h>

// Turns off the echo of a terminal for the life of the object, and puts the
// terminal's settings back as they were, whatever ends that life.
class TerminalEchoOff {
public:
    // Does nothing when `fd` is not a terminal.
    explicit TerminalEchoOff(int fd);
    ~TerminalEchoOff();
    TerminalEchoOff(TerminalEchoOff&& other) noexcept;
    TerminalEchoOff& operator=(TerminalEchoOff&& other) = delete;
    TerminalEchoOff(const TerminalEchoOff&) = delete;
    TerminalEchoOff& operator=(const TerminalEchoOff&) = delete;

private:
    int fd_ = -1;
    termios saved_ = {};
};
