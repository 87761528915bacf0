#pragma once

#include <cstdint>
#include <map>
#include <string>

// The record count of every table, as the server's verbose backup or restore
// output tells it: a line "writing data for table T" (or "restoring data for
// table T") opens a table, and each following "N records written" (or
// "N records restored") gives its count so far; the last one stands.
class RecordCounts {
public:
    enum class Output { Backup, Restore };

    explicit RecordCounts(Output output) : output_(output) {}

    // What a line of the output was.
    enum class Line { Table, Count, Other };

    // One line of the output, as the server sent it.
    Line read(const std::string& line);
    // The table whose data the output tells about now; empty before the
    // first one.
    const std::string& currentTable() const { return current_; }

    const std::map<std::string, std::uint64_t>& tables() const { return tables_; }
    std::uint64_t records() const;

    // Empty when `restored` holds the same tables with the same counts as
    // this backup's; otherwise the first difference, in words.
    std::string differenceFrom(const RecordCounts& restored) const;

private:
    Output output_;
    std::map<std::string, std::uint64_t> tables_;
    std::string current_;
};
