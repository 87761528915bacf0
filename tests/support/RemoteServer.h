#pragma once

#include "TestServer.h"

// The second server of scripts/remote-server.sh, which the tests use as a
// remote one: it sees neither /tmp nor /var/tmp of this machine, so neither
// the test folder nor the program's working folder. Reached with
// ServerFixture's functions given server(); stopped and started again
// through the script, to cut a connection half way.
class RemoteServer {
public:
    // From SR_REMOTE_SERVER, SR_REMOTE_PASSWORD, SR_REMOTE_DATA and
    // SR_REMOTE_DATA_HOST (scripts/server-env.sh); the user is SYSDBA.
    static TestServer server();

    // scripts/remote-server.sh stop|start, or scripts/firebird4-server.sh
    // stop|start remote when the tests run on Firebird 4.0; throw std::runtime_error with the
    // script's output when it fails. start() returns once the server answers.
    static void stop();
    static void start();
};
