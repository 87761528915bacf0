#pragma once

#include "firebird/ServiceLogin.h"

#include <functional>
#include <string>

// What the next run does with the record a killed operation left
// (OperationRecord): it says plainly what the operation may have left
// broken (a database whose restore was cut, and how to put back the copy
// taken before, in the words of the face), removes what the operation would
// have removed at its end (the working file, its scratch files, the scratch
// database of a verification, a backup whose verification never ended), then
// the record.
// What a run that ended by itself keeps (a failed restore's working file, a
// backup that failed its verification) has no record by then.
class KilledRun {
public:
    using Say = std::function<void(const std::string& line)>;
    // How the face names the undo of the last restore of `database` on
    // `server` (as the record names them), the way to put back the copy
    // taken before a restore cut half way: "« ... »", said before "remet la
    // base d'avant".
    using UndoNamed =
        std::function<std::string(const std::string& server, const std::string& database)>;

    // With the working folder's lock held. `login` gives the user and
    // password with which the scratch databases are dropped, on the server
    // the record names. Never throws.
    static void tidyUp(const ServiceLogin& login, const Say& say,
                       const UndoNamed& undoNamed) noexcept;
    // The same, told to an OperationObserver (its logLine and undoNamed),
    // which this folder does not know.
    template <class Observer> static void tidyUp(const ServiceLogin& login, Observer& observer) {
        tidyUp(
            login, [&](const std::string& line) { observer.logLine(line); },
            [&](const std::string& server, const std::string& database) {
                return observer.undoNamed(server, database);
            });
    }
    // The same at the start of the window or the command line, under the
    // working folder's lock for that time: while another run holds it, its
    // record is its own and stays.
    static void tidyUpAtStart(const ServiceLogin& login, const Say& say,
                              const UndoNamed& undoNamed) noexcept;
};
