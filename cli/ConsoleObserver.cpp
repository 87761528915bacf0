#include "ConsoleObserver.h"

#include "TerminationSignals.h"

namespace {

// The window's counter shows every tenth line too: a terminal written at every
// line of the server's output slows the operation down.
constexpr int kProgressEvery = 10;

} // namespace

ConsoleObserver::ConsoleObserver(std::ostream& out, bool terminal)
    : FOut(out), FTerminal(terminal) {}

void ConsoleObserver::logLine(const std::string& line) {
    endProgress();
    FOut << line << '\n' << std::flush;
}

void ConsoleObserver::fetched(int fetchNumber) {
    if (!FTerminal || fetchNumber % kProgressEvery != 0)
        return;
    FOut << "\rLignes : " << fetchNumber << std::flush;
    FProgressShown = true;
}

bool ConsoleObserver::cancelRequested() {
    return TerminationSignals::Received() != 0;
}

void ConsoleObserver::endProgress() {
    if (!FProgressShown)
        return;
    // Back to the line's start, and erase to its end.
    FOut << "\r\033[K" << std::flush;
    FProgressShown = false;
}
