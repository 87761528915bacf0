#include "cli/ConsoleObserver.h"

#include "workflow/TerminationSignals.h"
#include "workflow/progress/ProgressText.h"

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
    FLines = fetchNumber;
    if (fetchNumber % kProgressEvery == 0)
        ShowProgress();
}

void ConsoleObserver::progressed(const OperationProgress& progress) {
    const bool percentChanged = progress.percent != FProgress.percent;
    FProgress = progress;
    if (percentChanged)
        ShowProgress();
}

void ConsoleObserver::ShowProgress() {
    if (!FTerminal)
        return;
    // Back to the line's start; what is left of a longer line is erased.
    FOut << "\rLignes : " << FLines;
    const std::string left = ProgressText::timeLeft(FProgress);
    if (FProgress.percent >= 0)
        FOut << "   " << FProgress.percent << " %";
    if (!left.empty())
        FOut << "   " << left;
    if (FProgress.percent >= 0 || !left.empty())
        FOut << "\033[K";
    FOut << std::flush;
    FProgressShown = true;
}

bool ConsoleObserver::cancelRequested() {
    return TerminationSignals::received() != 0;
}

void ConsoleObserver::endProgress() {
    if (!FProgressShown)
        return;
    // Back to the line's start, and erase to its end.
    FOut << "\r\033[K" << std::flush;
    FProgressShown = false;
}
