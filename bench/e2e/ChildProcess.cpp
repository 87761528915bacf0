/*
 * Runs a command in a child process and measures its time and its peak memory. runChild() opens a
 * pipe and forks; the child puts the pipe or a file in place of its standard output and becomes
 * the command. The parent reads to the end of the output and only then waits, because a child
 * blocked on a full pipe would never exit.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Both ends of a pipe, closed when it goes.
class Pipe {
public:
    Pipe() {
        // With O_CLOEXEC both ends close by themselves at exec. The copy that dup2 makes on
        // standard output does not inherit the flag, so the command keeps that one.
        if (::pipe2(ends_, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        closeEnd(0);
        closeEnd(1);
    }
    int readEnd() const { return ends_[0]; }
    int writeEnd() const { return ends_[1]; }
    void closeEnd(int which) noexcept {
        if (ends_[which] >= 0)
            ::close(ends_[which]);
        // Marks the end as closed, so that the destructor does not close a number which may since
        // belong to another file.
        ends_[which] = -1;
    }

private:
    int ends_[2] = {-1, -1};
};

// In the child: only async-signal-safe calls until exec.
[[noreturn]] void execute(const std::vector<std::string>& command, const ChildOutput& output,
                          int pipeWriteEnd) {
    const int fd = output.capture ? pipeWriteEnd
                                  : ::open(output.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A child that cannot start ends with 126 here or 127 after a failed execvp, which the parent
    // sees as a failure. _exit leaves alone the stdio buffers copied from the parent, which would
    // otherwise be written twice.
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0)
        ::_exit(126);
    std::vector<char*> argv;
    for (const auto& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        // Zero is the end of the output. A read cut short by a signal is tried again; another
        // error ends the reading with the text so far.
        if (count > 0)
            text.append(buffer, static_cast<std::size_t>(count));
        else if (count == 0 || errno != EINTR)
            return text;
    }
}

// The command as a message shows it, without the password that follows
// -pass or -password.
std::string describe(const std::vector<std::string>& command) {
    std::string text;
    bool secret = false;
    for (const auto& argument : command) {
        text += (text.empty() ? "" : " ") + (secret ? std::string("***") : argument);
        secret = argument == "-pass" || argument == "-password";
    }
    return text;
}

} // namespace

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

ChildRun runChild(const std::vector<std::string>& command, const ChildOutput& output) {
    Pipe pipe;
    const double start = now();
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0)
        execute(command, output, pipe.writeEnd());
    // While the parent held its own write end, readAll() would never see the end of the output.
    pipe.closeEnd(1);
    ChildRun run;
    run.output = readAll(pipe.readEnd());
    int status = 0;
    struct rusage usage {};
    while (::wait4(child, &status, 0, &usage) < 0)
        if (errno != EINTR)
            throw std::runtime_error("wait4 failed");
    run.seconds = now() - start;
    // Linux gives ru_maxrss in kilobytes: 51200 becomes 50 MB.
    run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    // The message shows the raw wait status, not the exit code: a command that exits with 1
    // appears as status 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed (status " + std::to_string(status) +
                                 "): " + describe(command) + "\n" + run.output);
    return run;
}
