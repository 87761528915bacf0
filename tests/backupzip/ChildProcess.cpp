/*
 * Runs a function in a forked copy of the process, brings its bytes back through a pipe, and
 * replaces them with an error text if the child did not exit with 0. The address space limit is
 * set on the calling process, so calling it inside that function leaves the parent's own limit
 * alone.
 */
#include "ChildProcess.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ChildProcess {

QByteArray run(const std::function<QByteArray()>& work) {
    int ends[2];
    // Close-on-exec keeps programs started meanwhile from holding the write end open, which would
    // delay the end of file that the parent waits for.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return "no fork";
    }
    if (child == 0) {
        ::close(ends[0]);
        const QByteArray result = work();
        for (qsizetype done = 0; done < result.size();) {
            const ssize_t count = ::write(ends[1], result.constData() + done, result.size() - done);
            if (count <= 0)
                ::_exit(2);
            done += count;
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    QByteArray result;
    char buffer[4096];
    // The pipe is drained before waitpid(): a child with more to write than the pipe holds would
    // block, and waiting first would never end.
    for (;;) {
        const ssize_t count = ::read(ends[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        result.append(buffer, count);
    }
    ::close(ends[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child failed (status " + QByteArray::number(status) + ")";
    return result;
}

bool limitAddressSpace(unsigned long long headroom) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("VmSize:"))
            continue;
        const unsigned long long kilobytes =
            line.mid(7).trimmed().split(' ').value(0).toULongLong();
        if (kilobytes == 0)
            return false;
        rlimit limit{};
        if (::getrlimit(RLIMIT_AS, &limit) != 0)
            return false;
        // Only the soft limit changes. With 200000 kB in use and 1 GiB of headroom it becomes
        // 204800000 + 1073741824 = 1278541824 bytes.
        limit.rlim_cur = static_cast<rlim_t>(kilobytes * 1024 + headroom);
        return ::setrlimit(RLIMIT_AS, &limit) == 0;
    }
    return false;
}

} // namespace ChildProcess
