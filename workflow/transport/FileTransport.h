#pragma once

#include "firebird/ServiceLogin.h"
#include "workflow/OperationObserver.h"

#include <string>

// How a backup file travels between the server and this program: through
// the working folder, which the server reads and writes itself (a backup
// through the named pipe, a restore from the working file), or over the
// service connection when the server cannot see that folder (a server on
// another machine, or one whose account may not enter the folder).
//
// The server is asked rather than guessed from its name: a file of 32 KiB
// of zeros is written in the folder and the server is asked to open it as a
// database. "not a valid database" means it read the file; a missing file or
// a refused access means it cannot see it. Any other answer (a wrong
// password, no server) says nothing of the folder: the working folder then,
// and the operation reports the server's own text as before.
class FileTransport {
public:
    enum class Way { WorkingFolder, Streamed };

    // The way for `folder`. While the server has not answered, the observer
    // is waited on and may stop: OperationCancelled(cancelText).
    static Way Choose(const ServiceLogin& login, const std::string& folder,
                      OperationObserver& observer, const std::string& cancelText);

    // The log line that names the streamed way.
    static std::string StreamedLine(const ServiceLogin& login, const std::string& folder);
};
