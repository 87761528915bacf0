#pragma once

#include "firebird/ServiceLogin.h"
#include "workflow/Cancellation.h"
#include "workflow/transport/Transport.h"

#include <memory>
#include <string>

// Which way the file travels between the server and this program for one
// operation: through the working folder when the server can read and write
// it (WorkFolderTransport), over the service connection otherwise
// (ConnectionTransport: a server on another machine, or one whose account
// may not enter the folder).
//
// The server is asked rather than guessed from its name: a file of 32 KiB
// of zeros is written in the folder and the server is asked to open it as a
// database. "not a valid database" means it read the file; a missing file or
// a refused access means it cannot see it. Any other answer (a wrong
// password, no server) says nothing of the folder: the working folder then,
// and the operation reports the server's own text.
class TransportChoice {
public:
    // The transport for the working folder of `workFile`. While the server
    // has not answered, `cancel` may stop it (OperationCancelled).
    static std::unique_ptr<Transport> choose(const ServiceLogin& login, const std::string& workFile,
                                             const Cancellation& cancel);
    // The service connection, for a server that opened the probe yet not the
    // working file (another file system under the same path, or rights that
    // differ).
    static std::unique_ptr<Transport> overConnection(const ServiceLogin& login,
                                                     const std::string& workFile);
};
