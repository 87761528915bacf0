/*
 * Asks for a secret on a terminal and reads it byte by byte with the echo off. ask finds the
 * controlling terminal and askOn holds the exchange; each way out of askOn, by return or by
 * exception, puts the echo back through the destructor of TerminalEchoOff.
 */
#include "cli/TerminalSecret.h"

#include "cli/TerminalEchoOff.h"
#include "cli/UsageError.h"
#include "files/FileDescriptor.h"
#include "workflow/OperationCancelled.h"
#include "workflow/TerminationSignals.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// How often a wait for a key looks for a termination signal: the handlers
// restart the read, so a Ctrl+C would otherwise wait for the next key.
constexpr int signalLookMs = 100;

} // namespace

std::string TerminalSecret::ask(const std::string& prompt, const std::string& withoutTerminal) {
    const FileDescriptor terminal(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (terminal.get() < 0)
        throw UsageError(withoutTerminal);
    return askOn(terminal.get(), prompt, "restauration annulée");
}

std::string TerminalSecret::askOn(int fd, const std::string& prompt,
                                  const std::string& cancelText) {
    // Comes before the prompt, so that the echo is already off when the user is invited to type;
    // keys typed earlier are dropped by the flush.
    const TerminalEchoOff silent(fd);
    [[maybe_unused]] const ssize_t shown = ::write(fd, prompt.data(), prompt.size());
    std::string line;
    for (;;) {
        if (TerminationSignals::received() != 0)
            throw OperationCancelled(cancelText);
        pollfd wait = {fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, signalLookMs);
        if (ready < 0 && errno != EINTR)
            throw OperationCancelled(cancelText);
        // Zero is a wait that ran out, a negative value an interrupted one: both go back to look
        // for a signal.
        if (ready <= 0)
            continue;
        char c = 0;
        const ssize_t count = ::read(fd, &c, 1);
        if (count < 0 && errno == EINTR)
            continue;
        // At the end of the input, what was typed without a line end is given up, not returned.
        if (count <= 0)
            throw OperationCancelled(cancelText);
        if (c == '\n' || c == '\r')
            return line;
        line += c;
    }
}
