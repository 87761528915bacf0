/*
 * Carries termination signals from the handler to the event loop through a socket pair. The
 * handler stores the number and writes it as one byte; the notifier then has readWakeUp emit
 * requested. The pair must exist before the handlers are installed, as they write to it.
 */
#include "workflow/TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::atomic<int> lastSignal{0};
// [0] is written by the handler, [1] read by the event loop.
int wakeUp[2] = {-1, -1};

void onSignal(int signalNumber) {
    // The interrupted code may be about to read errno, which write can change.
    const int savedErrno = errno;
    lastSignal.store(signalNumber);
    const char byte = static_cast<char>(signalNumber);
    // When the buffer is full the byte is lost, but lastSignal already holds the number.
    [[maybe_unused]] const ssize_t ignored = ::write(wakeUp[0], &byte, 1);
    errno = savedErrno;
}

void installHandler(int signalNumber) {
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signalNumber, &action, nullptr);
}

} // namespace

TerminationSignals& TerminationSignals::install() {
    static TerminationSignals* installed = new TerminationSignals();
    return *installed;
}

int TerminationSignals::received() noexcept {
    return lastSignal.load();
}

TerminationSignals::TerminationSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeUp) != 0)
        throw std::runtime_error("socketpair");
    // A burst of signals must never block the handler.
    ::fcntl(wakeUp[0], F_SETFL, O_NONBLOCK);
    notifier_ = new QSocketNotifier(wakeUp[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readWakeUp);
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        installHandler(signalNumber);
}

void TerminationSignals::readWakeUp() {
    char byte = 0;
    // One byte is taken per activation; the notifier fires again while others remain.
    if (::read(wakeUp[1], &byte, 1) == 1)
        emit requested(static_cast<unsigned char>(byte));
}
