#pragma once

#include "workflow/OperationObserver.h"

#include <ostream>

// The window's log box and busy panel on a console: each log line on a
// line of `out`; on a terminal, the counter "Lignes : <n>" with the
// percentage and the time left on one line rewritten in place, and nothing
// of it when `out` is a file or a pipe.
//
// A termination signal (TerminationSignals) stops the operation, as in the
// window: a backup is cancelled; a restore is never cut, but once the server
// is done the database it replaced is put back.
class ConsoleObserver : public OperationObserver {
public:
    ConsoleObserver(std::ostream& out, bool terminal);

    void logLine(const std::string& line) override;
    void fetched(int fetchNumber) override;
    void progressed(const OperationProgress& progress) override;
    bool cancelRequested() override;
    // The undo's name, after its command.
    std::string undoNamed(const std::string& server, const std::string& database) const override;

    // Clears the counter's line, before anything else is written there.
    void endProgress();

private:
    void showProgress();

    std::ostream& out_;
    int lines_ = 0;
    OperationProgress progress_;
    bool terminal_;
    bool progressShown_ = false;
};
