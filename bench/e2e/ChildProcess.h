#pragma once

#include <string>
#include <vector>

// What one program run in a child process took.
struct ChildRun {
    double seconds = 0;       // from before the fork to the end of the wait
    double peakMegabytes = 0; // the child's peak resident size
    std::string output;       // its standard output, when captured
};

// Where the standard output of a child goes: captured, or into a file
// (/dev/null to drop it).
struct ChildOutput {
    bool capture = false;
    std::string file = "/dev/null";

    static ChildOutput captured() { return {true, {}}; }
    static ChildOutput into(std::string path) { return {false, std::move(path)}; }
};

// Runs `command` (argv, looked up in PATH) and waits for it, its standard
// error going where ours goes. Throws std::runtime_error when it cannot start
// or does not exit with 0, with its captured output in the message.
ChildRun runChild(const std::vector<std::string>& command, const ChildOutput& output = {});

// A monotonic clock in seconds.
double now();
