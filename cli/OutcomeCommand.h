#pragma once

#include "cli/OperationSummary.h"

#include <QString>

// The command that --on-failure or --on-success gives, run once the
// operation is over. Its words are split as a shell splits them
// (CommandWords) but no shell runs it: nothing of the operation is ever read
// as a command. It learns the outcome from its environment:
// SAVERESTORE_OUTCOME, SAVERESTORE_DATABASE, SAVERESTORE_FILE,
// SAVERESTORE_MESSAGE, and SAVERESTORE_OPERATION, SAVERESTORE_SERVER and
// SAVERESTORE_JSON (the --json summary). Its standard input is empty.
namespace OutcomeCommand {

// Runs `command` (given to `option`, for the texts) and waits for its end,
// at most `timeoutMs`, after which it is killed. What it printed is
// returned in `output`. Returns why it failed (it could not start, it ended
// with another status than 0, it was killed), or nothing when it did not.
QString run(const QString& option, const QString& command, const OperationSummary& summary,
            QString& output, int timeoutMs = 10 * 60 * 1000);

} // namespace OutcomeCommand
