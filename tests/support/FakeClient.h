#pragma once

#include <QByteArray>
#include <QLibrary>

// The fake client library (fakefbclient) that SAVERESTORE_FBCLIENT points the
// program at in the tests set up by sr_use_fake_fbclient(): it sends the
// replies a real server cannot be made to send, and tells what it was asked.
namespace FakeClient {

// The library itself; load() it before anything below.
QLibrary& library();

// One of its functions, by name.
template <typename Fn> Fn function(const char* name) {
    return reinterpret_cast<Fn>(library().resolve(name));
}

// The replies it sends from now on, in FAKE_FBCLIENT_MODE: "lines:<n>",
// "attachfail", "no62", ...
void setMode(const QByteArray& mode);

// Forgets the calls counted so far.
void reset();

struct Counts {
    int attaches = 0;
    int detaches = 0;
    int queries = 0;
};
Counts counts();

} // namespace FakeClient
