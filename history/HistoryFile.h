#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// A file of lines that several programs append to at once: each line goes in
// with one write(2) at the end of the file (O_APPEND), under an exclusive
// flock, so lines never mix and a killed writer leaves either its whole line
// or nothing. A line left cut by a failed write (a full disk) is removed by
// the next append; a reader leaves out a last line without its end.
//
// The file is bounded: an append that would take it past `bound` bytes
// first keeps only its newest whole lines that hold less than half the
// bound (the newest line whatever its length), however large the file had
// grown; they and the new line are written into a new file that is renamed
// over it under the same lock. A writer that was waiting for the lock of the file
// replaced takes the new one. Neither an append nor a read reads more than
// the bound, whatever the file's size.
//
// The file is opened without waiting (O_NONBLOCK) and refused unless it is
// a regular file: a pipe under its name would hold a reader until a writer
// came. A folder fails with "Is a directory", anything else with "Not a
// regular file".
//
// Linux only (flock, O_APPEND). Failures are thrown as std::system_error.
class HistoryFile {
public:
    static constexpr std::size_t defaultBound = std::size_t(1) << 20;

    explicit HistoryFile(std::string path, std::size_t bound = defaultBound);

    const std::string& path() const noexcept { return path_; }

    // Appends `line`, which ends in '\n'. Makes the file (0600) and its
    // folder (0700) when missing.
    void append(const std::string& line) const;
    // The whole lines, oldest first, without their ends; none when the file
    // is missing. Of a file past its bound, only the lines that start in its
    // last `bound` bytes.
    std::vector<std::string> lines() const;
    // Runs `action` while no one appends: for what is written from the
    // lines, so that the last writer writes from every line.
    void whileLocked(const std::function<void()>& action) const;

private:
    std::string path_;
    std::size_t bound_;
};
