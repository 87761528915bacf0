/*
 * Reaches the fake library through one shared QLibrary, whose path is read from the environment at
 * the first library() call; changing that variable later has no effect.
 */
#include "FakeClient.h"

namespace FakeClient {

QLibrary& library() {
    static QLibrary library(QString::fromLocal8Bit(qgetenv("SAVERESTORE_FBCLIENT")));
    return library;
}

void setMode(const QByteArray& mode) {
    qputenv("FAKE_FBCLIENT_MODE", mode);
}

void reset() {
    function<void (*)()>("fake_fbclient_reset")();
}

Counts counts() {
    Counts c;
    function<int (*)(int*, int*, int*)>("fake_fbclient_counts")(&c.attaches, &c.detaches,
                                                                &c.queries);
    return c;
}

} // namespace FakeClient
