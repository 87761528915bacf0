#pragma once

#include <QByteArray>

#include <functional>

// Work done in a child process made by fork, for what a test must not do to
// itself: limit its memory, or be killed in the middle of a backup.
namespace ChildProcess {

// Runs `work` in a child process and returns what it returned, or a text
// that says how the child failed. The child ends with _exit: nothing of the
// test (its temporary folders, Qt) is torn down there.
QByteArray run(const std::function<QByteArray()>& work);

// Lets this process take `headroom` bytes of address space more than it
// has now, as a machine short of memory would; false when that fails.
bool limitAddressSpace(unsigned long long headroom);

} // namespace ChildProcess
