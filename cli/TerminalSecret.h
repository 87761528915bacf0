#pragma once

#include <string>

// A secret typed on the terminal without echo, as the master code of the
// restore without indexes.
class TerminalSecret {
public:
    // Asks on the controlling terminal (/dev/tty), whatever the standard
    // input and output are. Throws UsageError `withoutTerminal` when there
    // is none.
    static std::string ask(const std::string& prompt, const std::string& withoutTerminal);

    // Writes `prompt` on the terminal `fd` and reads one line there without
    // echo. A termination signal (TerminationSignals) while the user types
    // throws OperationCancelled "<cancelText>"; so does the end of the input.
    static std::string askOn(int fd, const std::string& prompt, const std::string& cancelText);
};
