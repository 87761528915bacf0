#include "cli/ConsoleObserver.h"

#include "cli/UndoCommand.h"
#include "workflow/TerminationSignals.h"
#include "workflow/progress/ProgressText.h"

namespace {

// The window's counter shows every tenth line too: a terminal written at every
// line of the server's output slows the operation down.
constexpr int progressEvery = 10;

} // namespace

ConsoleObserver::ConsoleObserver(std::ostream& out, bool terminal)
    : out_(out), terminal_(terminal) {}

void ConsoleObserver::logLine(const std::string& line) {
    endProgress();
    out_ << line << '\n' << std::flush;
}

std::string ConsoleObserver::undoNamed(const std::string& server,
                                       const std::string& database) const {
    return "« " + UndoCommand::of(server, database) + " » ou " +
           OperationObserver::undoNamed(server, database);
}

void ConsoleObserver::fetched(int fetchNumber) {
    lines_ = fetchNumber;
    if (fetchNumber % progressEvery == 0)
        showProgress();
}

void ConsoleObserver::progressed(const OperationProgress& progress) {
    const bool percentChanged = progress.percent != progress_.percent;
    progress_ = progress;
    if (percentChanged)
        showProgress();
}

void ConsoleObserver::showProgress() {
    if (!terminal_)
        return;
    // Back to the line's start; what is left of a longer line is erased.
    out_ << "\rLignes : " << lines_;
    const std::string left = ProgressText::timeLeft(progress_);
    if (progress_.percent >= 0)
        out_ << "   " << progress_.percent << " %";
    if (!left.empty())
        out_ << "   " << left;
    if (progress_.percent >= 0 || !left.empty())
        out_ << "\033[K";
    out_ << std::flush;
    progressShown_ = true;
}

bool ConsoleObserver::cancelRequested() {
    return TerminationSignals::received() != 0;
}

void ConsoleObserver::endProgress() {
    if (!progressShown_)
        return;
    // Back to the line's start, and erase to its end.
    out_ << "\r\033[K" << std::flush;
    progressShown_ = false;
}
