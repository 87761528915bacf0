#pragma once

#include "history/HistoryFile.h"
#include "history/HistoryRecord.h"

#include <string>
#include <vector>

// The history of the program's runs, one HistoryRecord a line (JSON Lines)
// in a HistoryFile: the window's and the command line's alike.
class OperationHistory {
public:
    // history.jsonl in the program's state folder, named after the
    // executable: $XDG_STATE_HOME/saverestore, by default
    // ~/.local/state/saverestore. The systemd units set XDG_STATE_HOME to
    // /var/lib. Empty when there is no home folder to place it in.
    static std::string defaultPath();

    explicit OperationHistory(std::string path = defaultPath());

    const HistoryFile& file() const noexcept { return file_; }
    // Throws std::system_error.
    void append(const HistoryRecord& record) const;
    // The records, oldest first; lines that are no record are left out.
    // Throws std::system_error.
    std::vector<HistoryRecord> records() const;

private:
    HistoryFile file_;
};
