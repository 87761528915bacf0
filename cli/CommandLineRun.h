#pragma once

#include "cli/CommandLineArguments.h"

#include <QStringList>

#include <ostream>

class ConsoleObserver;
struct OperationSummary;

// The program run with a subcommand, without a window or a display: the
// backup or the restore of workflow/, with the window's working folder, its
// lock, its settings and its master code. What the window writes in its log
// goes to `out`, one line each, then "sauvegarde terminée" or "restauration
// terminée"; a failure's text, the same as the window's, goes to `err`.
// With --json, the last line of `out` is the OperationSummary. Each run
// leaves its record in the OperationHistory; `status` reads it.
class CommandLineRun {
public:
    CommandLineRun(std::ostream& out, std::ostream& err, bool outIsTerminal);

    // Returns the ExitStatus. Needs the application object, for the
    // termination signals it answers.
    int run(const QStringList& arguments);

private:
    void backup(const CommandLineArguments& arguments, OperationSummary& summary,
                ConsoleObserver& observer);
    void undo(const CommandLineArguments& arguments, ConsoleObserver& observer);
    void restore(const CommandLineArguments& arguments, OperationSummary& summary,
                 ConsoleObserver& observer);
    // Once the operation is over, whatever its outcome: its record in the
    // history, the metrics of --metrics-dir, the command of --on-success or
    // --on-failure. A failure of these is told on the errors and leaves the
    // operation's outcome as it was.
    void afterRun(const CommandLineArguments& arguments, const OperationSummary& summary);
    // Reports `failure` in the summary and on the errors.
    void fail(OperationSummary& summary, const QString& outcome, const std::exception& failure,
              ConsoleObserver& observer);

    std::ostream& out_;
    std::ostream& err_;
    bool terminal_;
};
